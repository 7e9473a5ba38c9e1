/*
 * Checks how FatRun::restore copies a found file from an in-memory FAT16 image into a temporary
 * folder, choosing between the FAT chain and a contiguous run of clusters, and what it reports as
 * status, reason and target path. volumeWith builds images with a filled data area so slice can
 * cut the expected bytes straight from the image; row makes a ResultRow from a name, first cluster
 * and size; Restore pairs an opened FatRun with a TempDir. Cases cover chains that are short or
 * loop, empty requests, the volume's end, unreadable sectors, a stopped run, a vanished drive,
 * name clashes and targets that cannot be written.
 */
#include <gtest/gtest.h>

#include "engine/fat/fat_restore.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using fattest::MemoryFat;
using test::readFile;
using test::TempDir;

// Copies length bytes starting at offset; callers keep offset + length inside the image.
std::vector<std::byte> slice(const std::vector<std::byte>& bytes, std::uint64_t offset, std::uint64_t length)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.begin() + static_cast<std::ptrdiff_t>(offset + length)};
}

// Folder and date are fixed; the first cluster goes into locator, which restore reads as the start
// cluster.
ResultRow row(const std::string& name, std::uint64_t cluster, std::uint64_t size)
{
    Find find;
    find.name = name;
    find.folder = "X:\\";
    find.date = "2016/03/07";
    find.size = size;
    find.locator = cluster;
    return {name, find};
}

// FAT16 with 512-byte sectors and `sectorsPerCluster` as asked. The boot sector counts enough
// clusters for 16-bit entries; the image holds only its first `sectors`.
MemoryFat volumeWith(std::uint8_t sectorsPerCluster, std::uint32_t sectors = 8192)
{
    // At least 4200 clusters plus 200 sectors, so the boot sector counts enough clusters for
    // 16-bit entries even when the image holds fewer sectors: with 8 sectors per cluster,
    // max(8192, 33800) gives 33800.
    const std::uint32_t total = std::max<std::uint32_t>(sectors, 4200u * sectorsPerCluster + 200);
    MemoryFat image({kFsFat16, 512, sectorsPerCluster, 1, 2, 64, 512, total, sectors});
    // The data area from cluster 2 to the image's end is filled, so restored bytes can be compared
    // with slices of the image.
    image.fill(image.clusterOffset(2), image.bytes().size() - image.clusterOffset(2), 17);
    return image;
}

struct Restore {
    explicit Restore(MemoryFat& image) : run(image.bytes()) { EXPECT_TRUE(run.open()); }
    RestoreResult operator()(const ResultRow& r, std::size_t index = 3) { return run.restore(r, dir.path(), index); }
    FatRun run;
    TempDir dir;
};

TEST(FatRestore, DeletedFileComesBackAsOneContiguousRun)
{
    auto image = volumeWith(8);  // 4096-byte clusters
    Restore restore(image);
    // No chain is set for cluster 20, so each size is copied contiguously: 5000 spans two
    // 4096-byte clusters, 4096 exactly one, 1 a single byte, 200000 many.
    for (const std::uint64_t size : {5000u, 4096u, 1u, 200000u}) {
        SCOPED_TRACE(size);
        const auto r = restore(row("data" + std::to_string(size) + ".bin", 20, size));
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_EQ(readFile(r.target), slice(image.bytes(), image.clusterOffset(20), size));
    }
}

TEST(FatRestore, ChainRouteWhenTheFatStillHoldsAFittingChain)
{
    auto image = volumeWith(16);  // 8192-byte clusters
    // Three chains of differing length, each tested against a size it over- or under-fills.
    image.chain({100, 250});
    image.chain({30, 31, 32});
    image.chain({40, 41});
    Restore restore(image);

    // 10000 bytes over 100 -> 250: 8192 bytes of cluster 100, 1808 of cluster 250.
    auto r = restore(row("chained.doc", 100, 10000));
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    auto expected = slice(image.bytes(), image.clusterOffset(100), 8192);
    const auto tail = slice(image.bytes(), image.clusterOffset(250), 1808);
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(readFile(r.target), expected);

    // Three clusters for 10000 bytes is more than one cluster too many: contiguous from 30.
    r = restore(row("three.doc", 30, 10000));
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(readFile(r.target), slice(image.bytes(), image.clusterOffset(30), 10000));

    // One cluster short of the size: the chain is used, and the file comes out short.
    r = restore(row("short.doc", 40, 3 * 8192));
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(readFile(r.target), slice(image.bytes(), image.clusterOffset(40), 2 * 8192));
}

TEST(FatRestore, LoopingChainEnds)
{
    auto image = volumeWith(1);
    // A two-cluster loop 60 -> 61 -> 60, with 512-byte clusters.
    image.setFat(60, 61);
    image.setFat(61, 60);
    Restore restore(image);
    const auto r = restore(row("loop.bin", 60, 1024));
    // 1024 bytes fit the two distinct clusters, so the loop's end is not reached.
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(readFile(r.target), slice(image.bytes(), image.clusterOffset(60), 1024));
    const auto longer = restore(row("loop2.bin", 60, 1500));
    // 1500 bytes would need a third cluster; the loop is cut after two, giving 1024 bytes and
    // Incomplete.
    EXPECT_EQ(longer.status, RestoreStatus::Incomplete);
    EXPECT_EQ(readFile(longer.target).size(), 1024u);
}

TEST(FatRestore, NothingToRestoreCreatesNothing)
{
    auto image = volumeWith(1);
    Restore restore(image);
    // Size 0, cluster 0 and cluster 1: cluster 2 is the first data cluster, so none of these has
    // bytes to copy.
    for (const auto& r : {row("zero.doc", 20, 0), row("nocluster.doc", 0, 100), row("one.doc", 1, 100)}) {
        const auto result = restore(r);
        EXPECT_EQ(result.status, RestoreStatus::NotWritten) << r.name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(restore.dir.path()));
}

TEST(FatRestore, ReadsPastTheVolumeEndGiveWhatExistsAndIncomplete)
{
    auto image = volumeWith(1, 400);
    Restore restore(image);
    // The image holds 400 sectors; counting its data sectors after cluster 2, numbering from 2 and
    // stepping back one gives the last cluster.
    const std::uint64_t last = (400 * 512 - image.clusterOffset(2)) / 512 + 2 - 1;  // the volume's last cluster
    // Starting one before the last leaves two 512-byte clusters, so 1024 of the 5000 bytes come
    // out.
    auto r = restore(row("tail.bin", last - 1, 5000));
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(readFile(r.target), slice(image.bytes(), image.clusterOffset(last - 1), 1024));

    // A FAT32 size of 2 GiB and more is read as unsigned: everything the volume holds is copied.
    r = restore(row("huge.bin", 2, 3000000000u));
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    // Everything from cluster 2 to the image's end is copied.
    EXPECT_EQ(readFile(r.target).size(), image.bytes().size() - image.clusterOffset(2));

    // Not a byte of it is on the volume: nothing is written, and no empty file stands for it.
    r = restore(row("beyond.bin", 100000, 10));
    EXPECT_EQ(r.status, RestoreStatus::NotWritten);
    EXPECT_EQ(r.reason, RestoreReason::VolumeEnded);
    EXPECT_FALSE(std::filesystem::exists(restore.dir / "beyond (incomplete).bin"));
}

TEST(FatRestore, UnreadableSectorsAreZerosInTheirPlace)
{
    auto image = volumeWith(1);
    Restore restore(image);
    // A sector size the volume refuses: every read fails.
    restore.run.volume.state.BytesPerSector = 520;
    const auto r = restore(row("unreadable.bin", 20, 3000));
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(r.reason, RestoreReason::ReadFailed);
    EXPECT_EQ(r.target.filename(), "unreadable (incomplete).bin");
    EXPECT_FALSE(std::filesystem::exists(restore.dir / "unreadable.bin"));
    // Each unreadable sector becomes zeros in place, keeping the file at its full 3000 bytes.
    EXPECT_EQ(readFile(r.target), std::vector<std::byte>(3000));
}

TEST(FatRestore, StoppedRunOrVanishedDriveWritesNothing)
{
    auto image = volumeWith(1);
    image.chain({70, 71, 72, 73});
    Restore restore(image);
    // With the run stopped, nothing is written, not even an empty file.
    restore.run.active = false;
    auto r = restore(row("stopped.bin", 20, 3000));
    EXPECT_EQ(r.status, RestoreStatus::NotWritten);
    EXPECT_TRUE(std::filesystem::is_empty(restore.dir.path()));
    restore.run.active = true;
    // A drive reported gone gives DriveGone before any file is created.
    restore.run.driveThere = false;
    r = restore(row("gone.bin", 70, 2048));
    EXPECT_EQ(r.status, RestoreStatus::NotWritten);
    EXPECT_EQ(r.reason, RestoreReason::DriveGone);
    EXPECT_TRUE(std::filesystem::is_empty(restore.dir.path()));
}

TEST(FatRestore, NamesAreKeptApartAndMadeSafe)
{
    auto image = volumeWith(1);
    Restore restore(image);
    const auto first = restore(row("photo.jpg", 20, 100));
    // The same name twice: the second gets "(1)" before the extension rather than overwriting the
    // first.
    const auto second = restore(row("photo.jpg", 21, 100));
    // A name with a parent step still lands directly in the target folder.
    const auto third = restore(row("../escape.jpg", 22, 100));
    EXPECT_EQ(first.target.filename(), "photo.jpg");
    EXPECT_EQ(second.target.filename(), "photo(1).jpg");
    EXPECT_EQ(third.target.parent_path(), restore.dir.path());
    EXPECT_EQ(readFile(first.target), slice(image.bytes(), image.clusterOffset(20), 100));
    EXPECT_EQ(readFile(second.target), slice(image.bytes(), image.clusterOffset(21), 100));
}

TEST(FatRestore, ATargetThatCannotBeCreatedIsNotWrittenAndAFullDiskLeavesAnIncompleteFile)
{
    auto image = volumeWith(8);
    Restore restore(image);
    // The target folder does not exist, so creating the file fails with CannotCreate and some
    // detail text.
    const auto missing = restore.run.restore(row("a.doc", 20, 100), restore.dir / "no" / "such", 1);
    EXPECT_EQ(missing.status, RestoreStatus::NotWritten);
    EXPECT_EQ(missing.reason, RestoreReason::CannotCreate);
    EXPECT_FALSE(missing.detail.empty());

    if (!test::isRoot())
        GTEST_SKIP() << "a full file system needs a tmpfs mount (root)";
    const auto small = restore.dir / "small";
    std::filesystem::create_directory(small);
    // A 64 KiB tmpfs, far smaller than the 1 MiB copied from cluster 2, so the write runs out of
    // room.
    ASSERT_EQ(test::run("mount -t tmpfs -o size=64k tmpfs " + test::quote(small)).status, 0);
    const auto full = restore.run.restore(row("big.bin", 2, 1 << 20), small, 2);
    EXPECT_EQ(full.status, RestoreStatus::Incomplete);
    EXPECT_EQ(full.reason, RestoreReason::WriteFailed);
    EXPECT_FALSE(full.detail.empty());
    // The part that fit stays, under a name that says it is not the whole file.
    EXPECT_EQ(full.target, small / "big (incomplete).bin");
    EXPECT_TRUE(std::filesystem::exists(full.target));
    EXPECT_FALSE(std::filesystem::exists(small / "big.bin"));
    EXPECT_EQ(test::run("umount " + test::quote(small)).status, 0);
}

}  // namespace
}  // namespace tallowin

// The NTFS deep scan on small hand-built volumes: which deleted records it lists, under which
// folder, and how it ends when the image cannot be had.
#include <gtest/gtest.h>

#include <map>

#include "engine/ntfs/file_record.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::RecordBuilder;

constexpr std::uint16_t kDeleted = 0;
constexpr std::uint16_t kInUse = 1;
constexpr std::uint16_t kFolderInUse = 3;

// A record as a volume holds it, with its own number in the header.
std::vector<std::byte> numbered(std::vector<std::byte> record, std::uint32_t number)
{
    test::putLE(record, 0x2C, number, 4);
    return record;
}

std::vector<std::byte> fileRecord(std::uint16_t flags, std::uint64_t parent, const std::u16string& name, std::size_t size)
{
    return RecordBuilder(flags).standardInformation(0).fileName(parent, name).residentData(std::vector<std::byte>(size, std::byte {'x'})).build();
}

std::vector<std::byte> folderRecord(std::uint16_t flags, std::uint64_t parent, const std::u16string& name)
{
    return RecordBuilder(flags).standardInformation(0).fileName(parent, name).indexRoot().build();
}

// Deleted and live records of a volume of 256 clusters, far fewer than the scan's samples.
std::shared_ptr<test::VolumeBytes> smallVolume()
{
    std::vector<std::vector<std::byte>> records(48);
    const auto put = [&](std::uint32_t n, std::vector<std::byte> r) { records[n] = numbered(std::move(r), n); };
    put(5, folderRecord(kFolderInUse, 5, u"."));
    put(28, fileRecord(kDeleted, 30, u"notes", 12));          // no "." and in a deleted folder
    // With the times of its standard information (creation, modification), which its find carries.
    put(29, RecordBuilder(kDeleted).standardInformation(131'000'000'000'000'000, 0, 131'000'000'001'234'567)
                .fileName(5, u"In root.txt").residentData(std::vector<std::byte>(40, std::byte {'x'})).build());
    put(30, folderRecord(2, 31, u"docs"));                    // deleted folder, its parent later
    put(31, folderRecord(kFolderInUse, 5, u"Старое"));
    put(32, fileRecord(kDeleted, 44, u"Orphan.doc", 7));      // its folder's record is gone
    put(33, fileRecord(kDeleted, 5, u"Empty.txt", 0));
    put(34, fileRecord(kDeleted, 5, u"$Hidden.dat", 5));
    put(35, fileRecord(kDeleted, 5, u"work.tmp.doc", 5));
    put(36, fileRecord(kInUse, 5, u"Live.txt", 5));
    put(37, fileRecord(kDeleted, 5, u"a=b.txt", 5));
    put(38, fileRecord(kDeleted, 39, u"Loop.txt", 5));        // folders 39 and 40 name each other
    put(39, folderRecord(2, 40, u"L1"));
    put(40, folderRecord(2, 39, u"L2"));
    return test::syntheticVolume(std::move(records));
}

std::map<std::string, std::string> pathsByName(const ResultsStore& store)
{
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : test::allFinds(store)) {
        EXPECT_FALSE(out.contains(key)) << key << " listed twice";
        out[key] = value.folder;
    }
    return out;
}

// Probes lie at most 16 MiB apart, so an MFT of a few MiB is met wherever it lies, and never
// fewer than 2048 of them on a volume of that many clusters.
TEST(NtfsDeepScan, SamplesAtLeastEvery16MiBAndAtLeast2048Times)
{
    struct Case {
        const char* what;
        std::uint64_t clusters;
        std::uint64_t bytesPerCluster;
        std::uint64_t step;
    };
    const Case cases[] = {
        {"1 GiB of 4 KiB clusters", 1u << 18, 4096, 128},
        {"170 MiB of 4 KiB clusters", 170u << 8, 4096, 21},
        {"2 TiB of 4 KiB clusters", 1ull << 29, 4096, 4096},
        {"2 TiB of 64 KiB clusters", 1ull << 25, 65536, 256},
        {"2 TiB of 512 B clusters", 1ull << 32, 512, 32768},
        {"fewer clusters than samples", 100, 4096, 1},
    };
    for (const auto& c : cases) {
        const auto step = deepSampleStep(c.clusters, c.bytesPerCluster);
        EXPECT_EQ(step, c.step) << c.what;
        EXPECT_LE(step * c.bytesPerCluster, std::max<std::uint64_t>(16u << 20, c.bytesPerCluster)) << c.what;
        if (c.clusters >= 2048) {
            EXPECT_GE(c.clusters / step, 2048u) << c.what;
        }
    }
}

TEST(NtfsDeepScan, ListsTheDeletedFilesOfASmallVolumeUnderTheirFolders)
{
    test::NtfsHarness h(smallVolume());
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    auto ctx = h.context();
    NTFSFind2(ctx, h.ntfs, Sender::AdvancedScan);
    EXPECT_FALSE(h.ScanActive.load());

    const std::map<std::string, std::string> expected {
        {"notes", "X:\\Старое\\docs\\"},
        {"In root.txt", "X:\\"},
        {"Orphan.doc", "X:\\Folder 44\\"},
        {"a=b.txt", "X:\\"},
        {"Loop.txt", "X:\\L2\\L1\\"},
    };
    EXPECT_EQ(pathsByName(h.results), expected);
    EXPECT_EQ(h.results.FilesFound, expected.size());

    // Each locator decodes to its record's data, as the restore will read it.
    for (const auto& [key, value] : test::allFinds(h.results)) {
        const auto& find = value;
        DecodeFileRecord(h.ntfs, h.volume, find.locator);
        EXPECT_TRUE(h.ntfs.MFTFile.Resident) << key;
        EXPECT_EQ(h.ntfs.MFTFile.FSize, find.size) << key;
        if (key == "In root.txt") {
            EXPECT_EQ(find.modified, 131'000'000'001'234'567);
            EXPECT_EQ(find.created, 131'000'000'000'000'000);
        } else {
            EXPECT_FALSE(find.modified) << key;  // a FILETIME of 0 is none
        }
    }
}

TEST(NtfsDeepScan, FindsTheRecordsAtTheEndOfAnMftThatSpansManySamples)
{
    // Volumes of 4000 to 10000 clusters give sampling steps of two to five clusters: the 64
    // records (16 clusters) span several samples, and the MFT ends at different points between two.
    std::vector<std::vector<std::byte>> records(64);
    for (std::uint32_t n = 6; n < records.size(); ++n)
        records[n] = numbered(fileRecord(kInUse, 5, u"live" + std::u16string(1, u'a' + n % 26) + u".txt", 5), n);
    records[28] = numbered(fileRecord(kDeleted, 5, u"Early.txt", 5), 28);
    records[62] = numbered(fileRecord(kDeleted, 5, u"Late.txt", 5), 62);
    records[63] = numbered(fileRecord(kDeleted, 5, u"Last.txt", 5), 63);
    for (const std::uint64_t clusters : {4000u, 6000u, 8000u, 10000u}) {
        test::NtfsHarness h(test::syntheticVolume(records, clusters));
        ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
        ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
        auto ctx = h.context();
        NTFSFind2(ctx, h.ntfs, Sender::AdvancedScan);
        const std::map<std::string, std::string> expected {
            {"Early.txt", "X:\\"}, {"Late.txt", "X:\\"}, {"Last.txt", "X:\\"}};
        EXPECT_EQ(pathsByName(h.results), expected) << clusters << " clusters";
    }
}

TEST(NtfsDeepScan, AStopEndsTheScanWithNothingListed)
{
    test::NtfsHarness h(smallVolume());
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    h.ScanActive = false;
    auto ctx = h.context();
    NTFSFind2(ctx, h.ntfs, Sender::AdvancedScan);
    EXPECT_FALSE(h.ScanActive.load());
    EXPECT_TRUE(test::allFinds(h.results).empty());
}

}  // namespace
}  // namespace tallowin

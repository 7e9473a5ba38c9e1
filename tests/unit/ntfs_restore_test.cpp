#include <gtest/gtest.h>

#include "engine/ntfs/ntfs_restore.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::RecordBuilder;
using test::VolumeBytes;

constexpr std::uint64_t kCluster = 4096;

// A volume of `clusters` 4 KiB clusters filled with a pattern, whose MFT is cluster 0 alone;
// its record 1 (at image offset 1024) is `record`. The tests' data lies from cluster 1 on.
struct RestoreRun {
    RestoreRun(std::vector<std::byte> record, std::uint64_t clusters = 256)
        : h([&] {
              auto data = std::make_shared<VolumeBytes>();
              data->bytes = test::randomBytes(clusters * kCluster, 7);
              return data;
          }()),
          record_(std::move(record))
    {
        auto& v = h.volume.state;
        v.BytesPerSector = 512;
        v.SectorPerCluster = 8;
        v.BytesPerCluster = kCluster;
        v.SectorCount = clusters * 8;
        v.ClusterCount = clusters;
        h.ntfs.MFTRecordSize = 1024;
        placeMft(0, 0);
    }
    // The MFT's one cluster at volume cluster `cluster`, held at `at` bytes of the volume's bytes.
    void placeMft(std::uint64_t cluster, std::uint64_t at)
    {
        h.ntfs.MFTRunStart = {cluster};
        h.ntfs.MFTRunLength = {1};
        h.ntfs.MFTSize = kCluster;
        std::copy(record_.begin(), record_.end(), h.bytes->bytes.begin() + static_cast<std::ptrdiff_t>(at + 1024));
    }
    static Find found(const std::string& name, std::uint64_t locator = 1024, FindOrigin origin = FindOrigin::MftRecord)
    {
        Find f;
        f.name = name;
        f.folder = "X:\\";
        f.origin = origin;
        f.locator = locator;
        return f;
    }
    RestoreResult restore(const std::string& name = "file.bin", std::uint64_t locator = 1024,
                          FindOrigin origin = FindOrigin::MftRecord)
    {
        return restoreWith(h.pump, name, locator, origin);
    }
    RestoreResult restoreWith(Pump& pump, const std::string& name = "file.bin", std::uint64_t locator = 1024,
                              FindOrigin origin = FindOrigin::MftRecord)
    {
        return restoreInto(dir.path(), pump, name, locator, origin);
    }
    RestoreResult restoreInto(const std::filesystem::path& saveDir, Pump& pump, const std::string& name = "file.bin",
                              std::uint64_t locator = 1024, FindOrigin origin = FindOrigin::MftRecord)
    {
        ReadContext ctx {h.volume, h.ScanActive, pump};
        RestoreNames names(saveDir);
        return RestoreFileNTFS(ctx, h.ntfs, found(name, locator, origin), names, name, 3);
    }
    std::vector<std::byte> clusters(std::uint64_t first, std::uint64_t count) const
    {
        const auto& b = h.bytes->bytes;
        return {b.begin() + static_cast<std::ptrdiff_t>(first * kCluster),
                b.begin() + static_cast<std::ptrdiff_t>((first + count) * kCluster)};
    }
    test::NtfsHarness h;
    test::TempDir dir;

private:
    std::vector<std::byte> record_;
};

std::vector<std::byte> nonResident(std::uint64_t size, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents)
{
    return RecordBuilder(0).standardInformation(1).fileName(5, u"f.bin").nonResidentData(size, test::encodeRunList(extents)).build();
}

std::vector<std::byte> cut(std::vector<std::byte> bytes, std::size_t n)
{
    bytes.resize(n);
    return bytes;
}

TEST(NtfsRestore, ResidentFile)
{
    const auto content = test::randomBytes(37, 1);
    RestoreRun run(RecordBuilder(0).fileName(5, u"a.txt").residentData(content).build());
    const auto r = run.restore("a.txt");
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(r.target, run.dir / "a.txt");
    EXPECT_EQ(test::readFile(r.target), content);
}

TEST(NtfsRestore, OneExtentCutAtTheFileSize)
{
    RestoreRun run(nonResident(5000, {{100, 2}}));
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), cut(run.clusters(100, 2), 5000));
}

TEST(NtfsRestore, ExtentsInFileOrderAndNothingBeyondTheSize)
{
    // The last extent is allocated beyond the data size: it is never read.
    RestoreRun run(nonResident(3 * kCluster + 10, {{50, 1}, {20, 2}, {200, 1}, {120, 3}}));
    run.h.bytes->failing.push_back({120 * kCluster, 123 * kCluster});
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    auto expected = run.clusters(50, 1);
    const auto second = run.clusters(20, 2);
    const auto third = run.clusters(200, 1);
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.begin() + 10);
    EXPECT_EQ(test::readFile(r.target), expected);
}

TEST(NtfsRestore, UnreadableExtentIsWrittenAsZeros)
{
    RestoreRun run(nonResident(5 * kCluster - 100, {{10, 2}, {30, 2}, {60, 2}}));
    run.h.bytes->failing.push_back({30 * kCluster, 32 * kCluster});
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(r.reason, RestoreReason::ReadFailed);
    EXPECT_EQ(r.detail, std::to_string(30 * kCluster / 512));  // the first sector that failed
    EXPECT_EQ(r.target.filename(), "file (incomplete).bin");
    auto expected = run.clusters(10, 2);
    expected.resize(expected.size() + 2 * kCluster);
    const auto third = run.clusters(60, 2);
    expected.insert(expected.end(), third.begin(), third.begin() + (kCluster - 100));
    EXPECT_EQ(test::readFile(r.target), expected);
}

TEST(NtfsRestore, AnUnreadablePieceInsideAnExtentCostsOnlyThatPiece)
{
    const std::uint64_t pieceClusters = kRestorePieceBytes / kCluster;
    RestoreRun run(nonResident(3 * kRestorePieceBytes, {{1, 3 * pieceClusters}}), 3 * pieceClusters + 1);
    // One bad sector in the middle piece.
    const std::uint64_t bad = (1 + pieceClusters) * kCluster + kRestorePieceBytes / 2;
    run.h.bytes->failing.push_back({bad, bad + 512});
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Incomplete);
    auto expected = run.clusters(1, pieceClusters);
    expected.resize(expected.size() + kRestorePieceBytes);
    const auto last = run.clusters(1 + 2 * pieceClusters, pieceClusters);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(test::readFile(r.target), expected);
}

TEST(NtfsRestore, SparseRunEndsTheFileShort)
{
    auto runs = test::encodeRunList({{10, 1}});
    runs.back() = std::byte {0x01};  // a sparse run of 2 clusters, then a real one that is ignored
    runs.push_back(std::byte {2});
    const auto rest = test::encodeRunList({{40, 1}});
    runs.insert(runs.end(), rest.begin(), rest.end());
    RestoreRun run(RecordBuilder(0).fileName(5, u"s.bin").nonResidentData(4 * kCluster, runs).build());
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(test::readFile(r.target), run.clusters(10, 1));
}

TEST(NtfsRestore, NothingToRestore)
{
    struct Case { const char* what; std::vector<std::byte> record; std::uint64_t locator; FindOrigin origin; };
    const Case cases[] = {
        {"empty file", RecordBuilder(0).fileName(5, u"e.txt").residentData({}).build(), 1024, FindOrigin::MftRecord},
        {"no data attribute", RecordBuilder(0).fileName(5, u"e.txt").build(), 1024, FindOrigin::MftRecord},
        {"recycle-bin find", nonResident(100, {{10, 1}}), 0, FindOrigin::RecycleBin},
        {"a FAT find", nonResident(100, {{10, 1}}), 1024, FindOrigin::FatEntry},
        {"locator 0: no file record there", nonResident(100, {{10, 1}}), 0, FindOrigin::MftRecord},
        {"locator outside the image", nonResident(100, {{10, 1}}), 999999, FindOrigin::DeepMftRecord},
        {"extent outside the volume", nonResident(3 * kCluster, {{10, 1}, {250, 10}}), 1024, FindOrigin::MftRecord},
        // 120 runs that each map most of the volume: a list no file can have.
        {"extents adding up to more than the volume",
         nonResident(100u << 20, std::vector<std::pair<std::uint64_t, std::uint64_t>>(120, {1, 250})), 1024,
         FindOrigin::MftRecord},
        {"first run sparse", RecordBuilder(0).fileName(5, u"e.txt").nonResidentData(100, test::bytesOf({0x01, 0x01, 0x00})).build(), 1024, FindOrigin::MftRecord},
    };
    for (const auto& c : cases) {
        RestoreRun run(c.record);
        const auto r = run.restore("e.txt", c.locator, c.origin);
        EXPECT_EQ(r.status, RestoreStatus::NotWritten) << c.what;
        EXPECT_NE(r.reason, RestoreReason::None) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(run.dir.path())) << c.what;
        EXPECT_LE(run.h.bytes->reads, 1u) << c.what << ": nothing but the record itself is read";
    }
}

TEST(NtfsRestore, NeverOverwritesAndKeepsNamesInsideTheSaveFolder)
{
    RestoreRun run(nonResident(100, {{10, 1}}));
    test::writeFile(run.dir / "report.doc", test::bytesOf({1}));
    EXPECT_EQ(run.restore("report.doc").target, run.dir / "report(1).doc");
    EXPECT_EQ(run.restore("report.doc").target, run.dir / "report(2).doc");
    EXPECT_EQ(run.restore("../up.doc").target.parent_path(), run.dir.path());
    EXPECT_EQ(test::readFile(run.dir / "report.doc"), test::bytesOf({1}));
}

TEST(NtfsRestore, StoppedOrDriveGone)
{
    {
        RestoreRun run(nonResident(100, {{10, 1}}));
        run.h.ScanActive = false;
        EXPECT_EQ(run.restore().status, RestoreStatus::NotWritten);
        EXPECT_TRUE(std::filesystem::is_empty(run.dir.path()));
    }
    {
        RestoreRun run(nonResident(2 * kCluster, {{10, 1}, {20, 1}}));
        struct StopOnSecond final : Pump {
            explicit StopOnSecond(std::atomic<bool>& f) : flag(f) {}
            void pump() override { if (++n == 2) flag = false; }
            std::atomic<bool>& flag;
            int n = 0;
        } stop(run.h.ScanActive);
        const auto r = run.restoreWith(stop, "s.bin");
        EXPECT_EQ(r.status, RestoreStatus::Incomplete);
        EXPECT_EQ(test::readFile(r.target), run.clusters(10, 1));
    }
    {
        RestoreRun run(nonResident(2 * kCluster, {{10, 1}, {20, 1}}));
        run.h.driveThere = false;
        const auto r = run.restore();
        EXPECT_EQ(r.status, RestoreStatus::NotWritten);
        EXPECT_EQ(r.reason, RestoreReason::DriveGone);
        EXPECT_TRUE(std::filesystem::is_empty(run.dir.path()));
    }
}

TEST(NtfsRestore, TargetThatCannotBeCreated)
{
    RestoreRun run(nonResident(100, {{10, 1}}));
    const auto r = run.restoreInto(run.dir / "missing", run.h.pump, "a.bin");
    EXPECT_EQ(r.status, RestoreStatus::NotWritten);
    EXPECT_EQ(r.reason, RestoreReason::CannotCreate);
    EXPECT_FALSE(r.detail.empty());
}

TEST(NtfsRestore, WriteErrorEndsTheFileWithAMessage)
{
    if (!test::isRoot())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    RestoreRun run(nonResident(64 * kCluster, {{10, 64}}));
    const auto small = run.dir / "small";
    std::filesystem::create_directory(small);
    if (test::run("mount -t tmpfs -o size=64k tmpfs " + test::quote(small)).status != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    const test::Unmount unmount(small, true);
    const auto r = run.restoreInto(small, run.h.pump, "big.bin");
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(r.reason, RestoreReason::WriteFailed);
    EXPECT_FALSE(r.detail.empty());
    // The partial file stays, never under the clean name.
    EXPECT_TRUE(std::filesystem::exists(small / "big (incomplete).bin"));
    EXPECT_FALSE(std::filesystem::exists(small / "big.bin"));
}

TEST(NtfsRestore, ClustersBeyondFourGigaSectors)
{
    // A volume of 2^33 sectors of which only a window near 2^32 sectors holds bytes.
    const std::uint64_t window = (std::uint64_t {1} << 32) * 512 + 8 * kCluster;
    RestoreRun run(nonResident(3 * kCluster, {{window / kCluster, 3}}), 4);
    auto& data = *run.h.bytes;
    data.bytes = test::randomBytes(4 * kCluster, 9);
    data.virtualBase = window;
    data.virtualSize = (std::uint64_t {1} << 33) * 512;
    run.placeMft(window / kCluster + 3, 3 * kCluster);  // the MFT beside the file, far out too
    auto& v = run.h.volume.state;
    v.SectorCount = std::uint64_t {1} << 33;
    v.ClusterCount = v.SectorCount / 8;
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), cut(data.bytes, 3 * kCluster));
}

TEST(NtfsRestore, StopIsSeenBetweenStepsOfOneExtent)
{
    const std::uint64_t clusters = kRestoreStepBytes / kCluster * 3;
    RestoreRun run(nonResident(clusters * kCluster, {{1, clusters}}), clusters + 1);
    struct StopOnSecond final : Pump {
        explicit StopOnSecond(std::atomic<bool>& f) : flag(f) {}
        void pump() override { if (++n == 2) flag = false; }
        std::atomic<bool>& flag;
        int n = 0;
    } stop(run.h.ScanActive);
    const auto r = run.restoreWith(stop, "big.bin");
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(std::filesystem::file_size(r.target), kRestoreStepBytes);
}

TEST(NtfsRestore, LargeExtentsAreReadInPieces)
{
    const std::uint64_t clusters = kRestorePieceBytes / kCluster * 2 + 3;
    RestoreRun run(nonResident(clusters * kCluster - 1, {{1, clusters}}), clusters + 1);
    const auto before = run.h.bytes->reads;
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(run.h.bytes->reads - before, 1u + 3u);  // the record, then three pieces
    EXPECT_EQ(test::readFile(r.target), cut(run.clusters(1, clusters), clusters * kCluster - 1));
}

}  // namespace
}  // namespace tallowin

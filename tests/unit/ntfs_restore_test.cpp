/*
 * Exercises RestoreFileNTFS and planDataStream against an in-memory NTFS volume. Each test builds
 * one file record and places it as record 1 of a one-cluster MFT on a pattern-filled volume. It
 * then restores the file into a temporary folder and compares the written file with the volume
 * clusters its run list names. The RestoreRun fixture owns the harness, the record and the save
 * folder, and its restore helpers build a fresh ReadContext and RestoreNames on every call, so
 * they see the harness's current stop flag, pump, failing ranges and geometry. Faults are injected
 * by marking byte ranges as failing, by clearing ScanActive or driveThere, or by a Pump that
 * clears the flag.
 */
#include <gtest/gtest.h>

#include "engine/ntfs/ntfs_restore.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::RecordBuilder;
using test::VolumeBytes;

// Matches the geometry the fixture sets, 512 bytes per sector times 8 sectors per cluster; all
// cluster arithmetic in these tests uses it.
constexpr std::uint64_t kCluster = 4096;

// A volume of `clusters` 4 KiB clusters filled with a pattern, whose MFT is cluster 0 alone;
// its record 1 (at image offset 1024) is `record`. The tests' data lies from cluster 1 on.
struct RestoreRun {
    // The default of 256 clusters makes a 1 MiB volume. The fixed seed 7 makes the pattern
    // repeatable, so clusters() later returns exactly the bytes a restore should have read.
    RestoreRun(std::vector<std::byte> record, std::uint64_t clusters = 256)
        : h([&] {
              auto data = std::make_shared<VolumeBytes>();
              data->bytes = test::randomBytes(clusters * kCluster, 7);
              return data;
          }()),
          record_(std::move(record))
    {
        // These fields must agree with each other and with kCluster: 512 * 8 = 4096, and
        // SectorCount is eight times ClusterCount.
        auto& v = h.volume.state;
        v.BytesPerSector = 512;
        v.SectorPerCluster = 8;
        v.BytesPerCluster = kCluster;
        v.SectorCount = clusters * 8;
        v.ClusterCount = clusters;
        h.ntfs.MFTRecordSize = 1024;
        // The record is copied only after the byte buffer exists. A test that replaces the buffer
        // must call placeMft again, or record 1 is lost.
        placeMft(0, 0);
    }
    // The MFT's one cluster at volume cluster `cluster`, held at `at` bytes of the volume's bytes.
    void placeMft(std::uint64_t cluster, std::uint64_t at)
    {
        // One run of one cluster with 1024-byte records gives an MFT of four records, of which
        // only record 1 is written here.
        h.ntfs.MFTRunStart = {cluster};
        h.ntfs.MFTRunLength = {1};
        h.ntfs.MFTSize = kCluster;
        // `at` is an offset into the stored bytes, not a volume offset; the two differ once a test
        // sets virtualBase.
        std::copy(record_.begin(), record_.end(), h.bytes->bytes.begin() + static_cast<std::ptrdiff_t>(at + 1024));
    }
    // The default locator 1024 is record 1's offset in the image. NothingToRestore passes other
    // origins and locators to reach the refusals.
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
        // Uses the harness's own pump, which leaves the stop flag alone.
        return restoreWith(h.pump, name, locator, origin);
    }
    RestoreResult restoreWith(Pump& pump, const std::string& name = "file.bin", std::uint64_t locator = 1024,
                              FindOrigin origin = FindOrigin::MftRecord)
    {
        return restoreInto(dir.path(), pump, name, locator, origin);
    }
    // Each call builds a fresh ReadContext over the harness volume, the ScanActive flag and the
    // given pump, and fresh RestoreNames for saveDir, so changes made to the fixture before the
    // call take effect.
    RestoreResult restoreInto(const std::filesystem::path& saveDir, Pump& pump, const std::string& name = "file.bin",
                              std::uint64_t locator = 1024, FindOrigin origin = FindOrigin::MftRecord)
    {
        ReadContext ctx {h.volume, h.ScanActive, pump};
        RestoreNames names(saveDir);
        return RestoreFileNTFS(ctx, h.ntfs, found(name, locator, origin), names, name, 3);
    }
    // Copies the stored bytes of `count` clusters starting at buffer cluster `first`. The range
    // must lie inside the buffer, and it is a buffer position, not a volume cluster, once
    // virtualBase is set.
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

// A record with standard information, a file name and non-resident data of `size` bytes mapped by
// `extents` (first cluster, cluster count) in file order.
std::vector<std::byte> nonResident(std::uint64_t size, const std::vector<std::pair<std::uint64_t, std::uint64_t>>& extents)
{
    return RecordBuilder(0).standardInformation(1).fileName(5, u"f.bin").nonResidentData(size, test::encodeRunList(extents)).build();
}

// Truncates to n bytes, so a file's last cluster is compared only up to its data size.
std::vector<std::byte> cut(std::vector<std::byte> bytes, std::size_t n)
{
    bytes.resize(n);
    return bytes;
}

TEST(NtfsRestore, ResidentFile)
{
    // 37 bytes is small enough to live inside the record as resident data, so no cluster is read.
    const auto content = test::randomBytes(37, 1);
    RestoreRun run(RecordBuilder(0).fileName(5, u"a.txt").residentData(content).build());
    const auto r = run.restore("a.txt");
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    // With no clash in the folder, the file keeps its given name.
    EXPECT_EQ(r.target, run.dir / "a.txt");
    EXPECT_EQ(test::readFile(r.target), content);
}

TEST(NtfsRestore, OneExtentCutAtTheFileSize)
{
    // Two clusters hold 8192 bytes, but the data size is 5000, so the file must end after byte
    // 5000 of cluster 100.
    RestoreRun run(nonResident(5000, {{100, 2}}));
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), cut(run.clusters(100, 2), 5000));
}

TEST(NtfsRestore, ExtentsInFileOrderAndNothingBeyondTheSize)
{
    // The last extent is allocated beyond the data size: it is never read.
    RestoreRun run(nonResident(3 * kCluster + 10, {{50, 1}, {20, 2}, {200, 1}, {120, 3}}));
    // Marking the unused extent as failing makes any read of it turn the result Incomplete. A
    // Restored status therefore proves it was skipped. Its size is 12298 bytes: three clusters
    // (12288 bytes) from extents 50 and 20, then 10 bytes of cluster 200.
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
    // 5 * 4096 - 100 = 20380 bytes over three two-cluster extents. The middle extent (clusters 30
    // and 31) fails, so its 8192 bytes become zeros and the third extent gives 3996 bytes.
    RestoreRun run(nonResident(5 * kCluster - 100, {{10, 2}, {30, 2}, {60, 2}}));
    run.h.bytes->failing.push_back({30 * kCluster, 32 * kCluster});
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_EQ(r.reason, RestoreReason::ReadFailed);
    // 30 * 4096 / 512 = sector 240, the first sector of the failing range.
    EXPECT_EQ(r.detail, std::to_string(30 * kCluster / 512));  // the first sector that failed
    // A partial file gets an "(incomplete)" name, so it is never mistaken for a full restore.
    EXPECT_EQ(r.target.filename(), "file (incomplete).bin");
    auto expected = run.clusters(10, 2);
    expected.resize(expected.size() + 2 * kCluster);
    const auto third = run.clusters(60, 2);
    expected.insert(expected.end(), third.begin(), third.begin() + (kCluster - 100));
    EXPECT_EQ(test::readFile(r.target), expected);
}

TEST(NtfsRestore, ABadSectorInsideAnExtentCostsOnlyTheRestOfItsPiece)
{
    // The volume holds one cluster more than the file, because the extent starts at cluster 1.
    const std::uint64_t pieceClusters = kRestorePieceBytes / kCluster;
    // With and without the report's hashes: a hashing run reads every piece itself.
    for (const bool hashes : {false, true}) {
        // Five pieces, enough for a hashing run to hand them to its hashing thread.
        RestoreRun run(nonResident(5 * kRestorePieceBytes, {{1, 5 * pieceClusters}}), 5 * pieceClusters + 1);
        // One bad sector in the middle of the second piece: the half before it is kept.
        const std::uint64_t bad = (1 + pieceClusters) * kCluster + kRestorePieceBytes / 2;
        // Only one 512-byte sector fails. The expected file keeps the piece's first half, zeros
        // the rest of that piece, and reads the three later pieces in full.
        run.h.bytes->failing.push_back({bad, bad + 512});
        ReadContext ctx {run.h.volume, run.h.ScanActive, run.h.pump};
        RestoreNames names(run.dir.path());
        // Toggles whether writes are hashed, so both the plain path and the hashing path must give
        // the same bytes.
        names.hashWrites(hashes);
        const auto r = RestoreFileNTFS(ctx, run.h.ntfs, run.found("file.bin", 1024, FindOrigin::MftRecord), names, "file.bin", 3);
        ASSERT_EQ(r.status, RestoreStatus::Incomplete) << hashes;
        EXPECT_EQ(r.detail, std::to_string(bad / 512));
        auto expected = run.clusters(1, pieceClusters + pieceClusters / 2);
        expected.resize(expected.size() + kRestorePieceBytes / 2);
        const auto rest = run.clusters(1 + 2 * pieceClusters, 3 * pieceClusters);
        expected.insert(expected.end(), rest.begin(), rest.end());
        EXPECT_EQ(test::readFile(r.target), expected) << hashes;
        if (hashes) {
            Sha256 digest;
            // The digest covers the file as written, zeros included.
            digest.update(expected);
            EXPECT_EQ(r.sha256, digest.hexDigest());
        }
    }
}

// Holes (runs without clusters) read as zeros wherever they lie, and the file keeps its size:
// a hole at the start, in the middle and at the end, and a file of nothing but a hole.
TEST(NtfsRestore, HolesAreZerosAndTheFileKeepsItsSize)
{
    const auto hole = [](std::uint8_t clusters) { return test::bytesOf({0x01, clusters}); };
    // Encodes one single-cluster data run whose start is stored relative to the previous data
    // run's start. Holes do not move that reference point, which is why the middle case passes 10
    // and not the hole.
    const auto run = [](std::uint64_t first, std::uint64_t previous) {
        auto r = test::encodeRunList({{first - previous, 1}});
        r.pop_back();  // no end marker: more runs follow
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<std::byte>> runs;  // in file order
        std::vector<std::int64_t> clusters;        // the volume cluster of each file cluster, -1 a hole
    };
    const Case cases[] = {
        {"hole at the start", {hole(2), run(10, 0)}, {-1, -1, 10}},
        {"hole in the middle", {run(10, 0), hole(3), run(40, 10)}, {10, -1, -1, -1, 40}},
        {"hole at the end", {run(10, 0), hole(2)}, {10, -1, -1}},
        {"nothing but a hole", {hole(4)}, {-1, -1, -1, -1}},
    };
    for (const auto& c : cases) {
        std::vector<std::byte> list;
        for (const auto& r : c.runs)
            list.insert(list.end(), r.begin(), r.end());
        // The single end marker closes the concatenated runs.
        list.push_back(std::byte {0});
        // Each case's size stops 100 bytes into its last cluster. The hole-at-the-end cases
        // therefore also check that a partial trailing hole is cut to the size.
        const std::uint64_t size = c.clusters.size() * kCluster - 100;  // the last cluster in part
        RestoreRun run(RecordBuilder(0).fileName(5, u"s.bin").nonResidentData(size, list).build());
        const auto r = run.restore();
        ASSERT_EQ(r.status, RestoreStatus::Restored) << c.what << ": " << test::describe(r);
        std::vector<std::byte> expected;
        for (const auto cluster : c.clusters) {
            // A hole contributes a cluster of zeros, and a data run contributes that cluster's
            // pattern bytes.
            const auto bytes = cluster < 0 ? std::vector<std::byte>(kCluster) : run.clusters(static_cast<std::uint64_t>(cluster), 1);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        expected.resize(size);
        EXPECT_EQ(test::readFile(r.target), expected) << c.what;
    }
}

// Past the initialized size (space a program set aside without writing it) a file reads as
// zeros, whatever its clusters hold.
TEST(NtfsRestore, BytesPastTheInitializedSizeAreZeros)
{
    // The data is three clusters (12288 bytes) with an initialized size of 5000. Bytes 5000 to
    // 12287 must come out as zeros even though clusters 10 to 12 hold pattern bytes.
    RestoreRun run(RecordBuilder(0).fileName(5, u"v.bin").nonResidentData(3 * kCluster, test::encodeRunList({{10, 3}}), test::AttributePiece {}, 5000).build());
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    auto expected = run.clusters(10, 3);
    std::fill(expected.begin() + 5000, expected.end(), std::byte {0});
    EXPECT_EQ(test::readFile(r.target), expected);
}

TEST(NtfsRestore, EmptyFilesAreRestoredEmpty)
{
    for (const auto& record : {RecordBuilder(0).fileName(5, u"e.txt").residentData({}).build(),
                               RecordBuilder(0).fileName(5, u"e.txt").nonResidentData(0, test::bytesOf({0})).build()}) {
        RestoreRun run(record);
        const auto r = run.restore("e.txt");
        ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
        EXPECT_EQ(r.target, run.dir / "e.txt");
        // An empty file is still created, not skipped.
        EXPECT_TRUE(std::filesystem::is_regular_file(r.target));
        EXPECT_EQ(std::filesystem::file_size(r.target), 0u);
    }
}

TEST(NtfsRestore, NothingToRestore)
{
    struct Case { const char* what; std::vector<std::byte> record; std::uint64_t locator; FindOrigin origin; };
    const Case cases[] = {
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
        // 1 GiB of hole in a file that is not sparse, on a volume of 1 MiB.
        {"a hole larger than the volume in a file that is not sparse",
         RecordBuilder(0).fileName(5, u"e.txt").nonResidentData(1u << 30, test::bytesOf({0x03, 0x00, 0x00, 0x04, 0x00})).build(),
         1024, FindOrigin::MftRecord},
        {"encrypted data", RecordBuilder(0).fileName(5, u"e.txt").nonResidentData(100, test::encodeRunList({{10, 1}}), test::withFlags(0x4000)).build(), 1024, FindOrigin::MftRecord},
        {"encrypted by its standard information", RecordBuilder(0).standardInformation(0, 0x4000).fileName(5, u"e.txt").nonResidentData(100, test::encodeRunList({{10, 1}})).build(), 1024, FindOrigin::MftRecord},
    };
    for (const auto& c : cases) {
        RestoreRun run(c.record);
        const auto r = run.restore("e.txt", c.locator, c.origin);
        // Each refusal must leave the save folder empty.
        EXPECT_EQ(r.status, RestoreStatus::NotWritten) << c.what;
        EXPECT_NE(r.reason, RestoreReason::None) << c.what;
        EXPECT_TRUE(std::filesystem::is_empty(run.dir.path())) << c.what;
        // The refusals are all reached before any data is read: the only read allowed is the one
        // for the record.
        EXPECT_LE(run.h.bytes->reads, 1u) << c.what << ": nothing but the record itself is read";
    }
}

// Holes cost a volume nothing, so a damaged record can describe a file of any size: a restore
// writes every zero of a plan, so only plausible ones are made. A sparse file may be larger than
// its volume; a size past its own runs, a hole in a file that is neither sparse nor compressed
// and larger than the volume, or more clusters than NTFS numbers in a file are damage.
TEST(NtfsRestore, OnlyPlausibleHolesArePlanned)
{
    // The same 256-cluster, 1 MiB geometry as RestoreRun, built directly, because planDataStream
    // needs no volume bytes.
    TVolumeState v;
    v.BytesPerSector = 512;
    v.SectorPerCluster = 8;
    v.BytesPerCluster = kCluster;
    v.ClusterCount = 256;
    v.SectorCount = 256 * 8;
    constexpr std::uint16_t kSparse = 0x8000;
    constexpr std::uint16_t kCompressed = 0x0001;
    const auto hole = [](std::uint64_t clusters) { return DataRun {0, clusters, true}; };
    const auto data = [](std::uint64_t first, std::uint64_t clusters) { return DataRun {first, clusters, false}; };
    struct Case {
        const char* what;
        std::uint16_t flags;
        std::vector<DataRun> runs;
        std::uint64_t size;
        bool runsComplete;
        RestoreReason refusal;
        RestoreReason shortfall;
    };
    const std::uint64_t gib = 1ull << 30;
    const Case cases[] = {
        {"a sparse file of 4 GiB on a 1 MiB volume", kSparse, {data(10, 2), hole(4 * gib / kCluster)}, 4 * gib + 2 * kCluster, true,
         RestoreReason::None, RestoreReason::None},
        {"a small hole in a plain file", 0, {data(10, 1), hole(3), data(20, 1)}, 5 * kCluster, true, RestoreReason::None,
         RestoreReason::None},
        {"a plain file whose hole is larger than the volume", 0, {data(10, 1), hole(256)}, 257 * kCluster, true,
         RestoreReason::CorruptRunList, RestoreReason::None},
        {"a size past the runs, holes included", kSparse, {data(10, 1), hole(9)}, 11 * kCluster, true,
         RestoreReason::CorruptRunList, RestoreReason::None},
        {"a size past runs of which a piece is missing", kSparse, {data(10, 1), hole(9)}, 1 * gib, false, RestoreReason::None,
         RestoreReason::DataEnded},
        {"more clusters than a file has", kSparse, {hole(1ull << 32), data(10, 1)}, ((1ull << 32) + 1) * kCluster, true,
         RestoreReason::CorruptRunList, RestoreReason::None},
        {"a compressed file's holes", kCompressed, {data(10, 4), hole(12)}, 16 * kCluster, true, RestoreReason::None,
         RestoreReason::None},
    };
    for (const auto& c : cases) {
        DataStream s;
        s.flags = c.flags;
        // A compressed stream is given a non-zero compression unit, matching its flag.
        s.compressionUnit = (c.flags & kCompressed) != 0 ? 4 : 0;
        s.runs = c.runs;
        s.size = c.size;
        s.initialized = c.size;
        s.runsComplete = c.runsComplete;
        const auto plan = planDataStream(s, v);
        EXPECT_EQ(plan.refusal, c.refusal) << c.what;
        EXPECT_EQ(plan.shortfall, c.shortfall) << c.what;
        // The planned bytes are checked only for plans with neither a refusal nor a shortfall.
        if (c.refusal == RestoreReason::None && c.shortfall == RestoreReason::None) {
            EXPECT_EQ(plan.plannedBytes(), c.size) << c.what;
        }
        std::uint64_t mapped = 0;
        for (const auto& r : c.runs)
            mapped += r.length;
        // The bound holds for every case, refused ones included.
        EXPECT_LE(plan.plannedBytes(), mapped * kCluster) << c.what << ": never more than the runs map";
    }
}

TEST(NtfsRestore, NeverOverwritesAndKeepsNamesInsideTheSaveFolder)
{
    RestoreRun run(nonResident(100, {{10, 1}}));
    test::writeFile(run.dir / "report.doc", test::bytesOf({1}));
    // An existing file is never replaced: each clash adds the next free "(n)" before the
    // extension.
    EXPECT_EQ(run.restore("report.doc").target, run.dir / "report(1).doc");
    EXPECT_EQ(run.restore("report.doc").target, run.dir / "report(2).doc");
    // A name with "../" still ends up directly in the save folder.
    EXPECT_EQ(run.restore("../up.doc").target.parent_path(), run.dir.path());
    EXPECT_EQ(test::readFile(run.dir / "report.doc"), test::bytesOf({1}));
}

TEST(NtfsRestore, StoppedOrDriveGone)
{
    {
        RestoreRun run(nonResident(100, {{10, 1}}));
        // A stop before the restore begins writes nothing.
        run.h.ScanActive = false;
        EXPECT_EQ(run.restore().status, RestoreStatus::NotWritten);
        EXPECT_TRUE(std::filesystem::is_empty(run.dir.path()));
    }
    {
        RestoreRun run(nonResident(2 * kCluster, {{10, 1}, {20, 1}}));
        struct StopOnSecond final : Pump {
            explicit StopOnSecond(std::atomic<bool>& f) : flag(f) {}
            // Clears the stop flag on the second pump call. With two one-cluster extents, only
            // cluster 10 reaches the file.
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
        // A missing drive is reported as DriveGone, and no file is created.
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
    // The save folder "missing" does not exist, so the target cannot be opened, and the detail
    // must carry a message.
    const auto r = run.restoreInto(run.dir / "missing", run.h.pump, "a.bin");
    EXPECT_EQ(r.status, RestoreStatus::NotWritten);
    EXPECT_EQ(r.reason, RestoreReason::CannotCreate);
    EXPECT_FALSE(r.detail.empty());
}

TEST(NtfsRestore, WriteErrorEndsTheFileWithAMessage)
{
    if (!test::isRoot())
        GTEST_SKIP() << "needs root to mount a small tmpfs";
    // The data is 64 clusters, 256 KiB, which cannot fit the 64 KiB tmpfs, so a write fails
    // partway.
    RestoreRun run(nonResident(64 * kCluster, {{10, 64}}));
    const auto small = run.dir / "small";
    std::filesystem::create_directory(small);
    if (test::run("mount -t tmpfs -o size=64k tmpfs " + test::quote(small)).status != 0)
        GTEST_SKIP() << "cannot mount tmpfs here";
    // Unmounts the tmpfs when the test leaves, whichever path it takes.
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
    // Only four clusters are stored, seen at volume offset virtualBase. Three of them are the
    // file's, and the fourth holds the MFT.
    data.bytes = test::randomBytes(4 * kCluster, 9);
    data.virtualBase = window;
    data.virtualSize = (std::uint64_t {1} << 33) * 512;
    // placeMft must follow the byte replacement above. Here the MFT cluster lies right after the
    // file's three clusters, stored at buffer offset 3 * kCluster.
    run.placeMft(window / kCluster + 3, 3 * kCluster);  // the MFT beside the file, far out too
    auto& v = run.h.volume.state;
    v.SectorCount = std::uint64_t {1} << 33;
    // Eight sectors per cluster, as set by the fixture.
    v.ClusterCount = v.SectorCount / 8;
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    EXPECT_EQ(test::readFile(r.target), cut(data.bytes, 3 * kCluster));
}

TEST(NtfsRestore, StopIsSeenBetweenStepsOfOneExtent)
{
    // An extent three restore steps long, so a stop can be seen inside it.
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
    // The stop takes effect after exactly one step, even though the extent continues.
    EXPECT_EQ(std::filesystem::file_size(r.target), kRestoreStepBytes);
}

TEST(NtfsRestore, LargeExtentsAreReadInPieces)
{
    // Two full pieces plus 3 clusters, so the third read is a short piece.
    const std::uint64_t clusters = kRestorePieceBytes / kCluster * 2 + 3;
    // One byte less than the clusters hold, so the last cluster is cut.
    RestoreRun run(nonResident(clusters * kCluster - 1, {{1, clusters}}), clusters + 1);
    const auto before = run.h.bytes->reads;
    const auto r = run.restore();
    ASSERT_EQ(r.status, RestoreStatus::Restored) << test::describe(r);
    // Counts reads made during the restore only: one for the record and one per piece.
    EXPECT_EQ(run.h.bytes->reads - before, 1u + 3u);  // the record, then three pieces
    EXPECT_EQ(test::readFile(r.target), cut(run.clusters(1, clusters), clusters * kCluster - 1));
}

}  // namespace
}  // namespace tallowin

/*
 * Unit tests for the NTFS MFT scan. Each test builds a small in-memory volume from hand-made file
 * records, then calls ReadNTFSGeometry, LocateMFT and NTFSFind1 in that order, since each fills
 * the NtfsState that the next one reads. The tests check the results store afterwards: folder
 * paths rebuilt from parent references, locators, dates, sizes, name filters and encryption marks.
 * Other tests alter the MFT extent list or make reads fail, and check stopping and progress
 * reports. ScanRun wraps the usual setup so that a test only has to list its records by number.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "platform/system.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::NtfsHarness;
using test::RecordBuilder;

// Record header flags: bit 0 means in use and bit 1 means directory, so 0 is a deleted file, 1 a
// live file and 3 a live folder.
constexpr std::uint16_t kDeletedFile = 0;
constexpr std::uint16_t kFileInUse = 1;
constexpr std::uint16_t kFolderInUse = 3;
constexpr std::uint64_t kCreated = 131000000000000000ull;  // 2016-02-17

// A record with a creation time, one name under `parent` and `size` zero bytes of resident data.
// The default of 37 is the size checked for a.txt in FindValueLocatesTheRecord.
std::vector<std::byte> file(std::uint16_t flags, const std::u16string& name, std::uint64_t parent, std::size_t size = 37)
{
    return RecordBuilder(flags).standardInformation(kCreated).fileName(parent, name).residentData(std::vector<std::byte>(size)).build();
}
// The index root is what makes the record a folder. Passing kDeletedFile as `flags` gives a
// deleted folder whose name can still appear in paths.
std::vector<std::byte> folder(const std::u16string& name, std::uint64_t parent, std::uint16_t flags = kFolderInUse)
{
    return RecordBuilder(flags).standardInformation(kCreated).fileName(parent, name).indexRoot().build();
}

// Scans a synthetic volume whose MFT holds `records`; returns the finds by name.
struct ScanRun {
    // `given` maps record numbers to bytes, and each key must be below `count`. Positions left
    // empty stay zero, except 0 and 5, which syntheticVolume fills in. The volume has 2048
    // clusters of 4 KiB, so even 1280 records fit after the MFT's start at cluster 4.
    explicit ScanRun(std::map<std::size_t, std::vector<std::byte>> given, std::size_t count = 128, std::string mask = "*.*")
        : h([&] {
              std::vector<std::vector<std::byte>> records(count);
              for (auto& [n, r] : given)
                  records[n] = std::move(r);
              return test::syntheticVolume(std::move(records), 2048);
          }())
    {
        // The mask is set before the scan runs, so it filters what gets stored.
        h.results.NameMask = std::move(mask);
        // Each step reads what the one before it stored in h.ntfs; NTFSFind1 needs the extents
        // that LocateMFT finds.
        EXPECT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
        EXPECT_TRUE(LocateMFT(h.volume, h.ntfs));
        auto ctx = h.context();
        NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
        // A multimap, because two finds can have the same name, as same.zzz does in NameFilters.
        for (auto& [name, find] : test::allFinds(h.results))
            finds.emplace(name, find);
    }
    NtfsHarness h;
    std::multimap<std::string, Find> finds;
};

TEST(NtfsScan, FoldersOfDeletedFiles)
{
    // Parent cases: 30 and 31 give a two-level path; 60 is a live file used as a parent; 900 is
    // past the 128 records; 70 comes after its child 53; 61 and 62 point at each other; 64 is a
    // deleted folder. fileName writes sequence 1 into every parent reference, so 65 and 67 test
    // mismatched sequence numbers.
    ScanRun run({{30, folder(u"docs", 5)},
                 {31, folder(u"2016", 30)},
                 {40, file(kDeletedFile, u"a.txt", 5)},
                 {41, file(kDeletedFile, u"report.doc", 31)},
                 {60, file(kFileInUse, u"now a file.dat", 30)},
                 {51, file(kDeletedFile, u"orphan.txt", 60)},
                 {52, file(kDeletedFile, u"far.txt", 900)},
                 {53, file(kDeletedFile, u"early.txt", 70)},
                 {70, folder(u"later", 5)},
                 {61, folder(u"loopA", 62)},
                 {62, folder(u"loopB", 61)},
                 {59, file(kDeletedFile, u"loop.txt", 61)},
                 {63, file(kDeletedFile, u"in deleted folder.txt", 64)},
                 {64, folder(u"gone", 30, kDeletedFile)},
                 // Folder record 65 went to another folder since (its sequence number moved on
                 // from 1 to 3); record 67 was only freed (1 became 2).
                 {65, RecordBuilder(kFolderInUse).sequence(3).standardInformation(kCreated).fileName(5, u"new folder").indexRoot().build()},
                 {66, file(kDeletedFile, u"in reused folder.txt", 65 | std::uint64_t {1} << 48)},
                 {67, RecordBuilder(kDeletedFile).sequence(2).standardInformation(kCreated).fileName(5, u"freed").indexRoot().build()},
                 {68, file(kDeletedFile, u"in freed folder.txt", 67 | std::uint64_t {1} << 48)}});
    // A plain map is enough here because every name in this test is unique.
    std::map<std::string, std::string> paths;
    for (const auto& [name, f] : run.finds)
        paths[name] = f.folder;
    EXPECT_EQ(paths, (std::map<std::string, std::string> {
                         {"a.txt", "X:\\"},
                         {"report.doc", "X:\\docs\\2016\\"},
                         // Its folder's record holds a file now: nothing above it is known.
                         {"orphan.txt", "X:\\??\\"},
                         // Its folder's number lies past the MFT: listed all the same.
                         {"far.txt", "X:\\??\\"},
                         {"early.txt", "X:\\later\\"},
                         {"loop.txt", "X:\\loopB\\loopA\\"},
                         {"in deleted folder.txt", "X:\\docs\\gone\\"},
                         // Not the folder that holds the record now.
                         {"in reused folder.txt", "X:\\??\\"},
                         {"in freed folder.txt", "X:\\freed\\"},
                     }));
    // The nine deleted files. Folders, including the deleted folder 64, and the live file 60 are
    // not counted as finds.
    EXPECT_EQ(run.h.results.FilesFound, 9u);
    EXPECT_EQ(run.h.results.FilesScanned, 127u);  // every record position after record 0
}

TEST(NtfsScan, FindValueLocatesTheRecord)
{
    ScanRun run({{40, file(kDeletedFile, u"a.txt", 5, 37)},
                 {41, RecordBuilder(kDeletedFile)
                          .standardInformation(kCreated)
                          .fileName(5, u"photo.jpg")
                          .nonResidentData(5000, test::encodeRunList({{100, 2}}))
                          .nonResidentData(26, test::encodeRunList({{200, 1}}))
                          .build()}});
    // The expected text comes from the same platform conversion, so the check holds in any time
    // zone.
    const auto date = platform::shortDateText(*platform::fileTimeToLocalOleDate(kCreated));
    ASSERT_EQ(run.finds.count("a.txt"), 1u);
    const auto& a = run.finds.find("a.txt")->second;
    // The locator is the record number times the 1 KiB record size, 40 × 1024 = 40960. It is an
    // offset within the MFT image, not within the volume, where the MFT starts at cluster 4.
    EXPECT_EQ(a.locator, 40u * 1024);
    EXPECT_EQ(a.origin, FindOrigin::MftRecord);
    EXPECT_EQ(a.date, date);
    EXPECT_EQ(a.size, 37u);
    const auto& photo = run.finds.find("photo.jpg")->second;
    EXPECT_EQ(photo.locator, 41u * 1024);
    EXPECT_EQ(photo.size, 5000u);  // the first, unnamed data stream
    // The same find can also be reached through its category list, keyed by the upper-case
    // extension.
    const auto* listed = run.h.results.lookup("TXT", "a.txt");
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(run.h.results.find(*listed).folder, "X:\\");
    // After the scan, MFTFile names record 41, the last record holding a file. The empty positions
    // after it do not replace it.
    EXPECT_EQ(run.h.ntfs.MFTFile.FName, "photo.jpg");
    EXPECT_EQ(run.h.ntfs.MFTFile.MFTRec, 41);
}

// An encrypted file, marked so in its standard information or on its data, is listed as
// encrypted and never written: its clusters hold ciphertext only the owner's key opens.
TEST(NtfsScan, EncryptedFilesAreListedAsSuchAndNotRestored)
{
    // A single extent of 2 clusters at cluster 100, which is 8192 bytes and enough for the
    // 5000-byte size.
    const auto runs = test::encodeRunList({{100, 2}});
    // secret.doc carries 0x4000 in the standard information's file attributes; efs.bin carries
    // 0x4000 on its data attribute header. Either one alone must mark the find as encrypted.
    ScanRun run({{40, RecordBuilder(kDeletedFile).standardInformation(kCreated, 0x4000).fileName(5, u"secret.doc").nonResidentData(5000, runs).build()},
                 {41, RecordBuilder(kDeletedFile).standardInformation(kCreated).fileName(5, u"efs.bin").nonResidentData(5000, runs, test::withFlags(0x4000)).build()},
                 {42, file(kDeletedFile, u"plain.txt", 5)}});
    ASSERT_EQ(run.finds.size(), 3u);
    EXPECT_NE(run.finds.find("plain.txt")->second.state, Recoverability::Encrypted);
    for (const auto* name : {"secret.doc", "efs.bin"}) {
        const auto& f = run.finds.find(name)->second;
        EXPECT_EQ(f.state, Recoverability::Encrypted) << name;
        test::TempDir dir;
        // The restore reads under the harness's run flag, so the flag is raised before each
        // attempt.
        run.h.ScanActive = true;
        const auto r = test::restoreInto(run.h.reader(), run.h.ntfs, ResultRow {name, f}, dir.path());
        EXPECT_EQ(r.status, RestoreStatus::NotWritten) << name;
        EXPECT_EQ(r.reason, RestoreReason::Encrypted) << name;
        // Not even an empty file may be left behind.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << name;
    }
}

TEST(NtfsScan, NameFilters)
{
    // Only seven names survive. The excluded ones are names starting with "$", names without an
    // extension, a name of spaces, the live file, record 20, the deleted folder, records with no
    // name or no data, and the damaged attribute. Repeated x.doc names are numbered regardless of
    // case, while the two same.zzz stay as they are.
    ScanRun run({{40, file(kDeletedFile, u"$Extend.dat", 5)},
                 {41, file(kDeletedFile, u"readme", 5)},
                 {42, file(kDeletedFile, u"a.tmp.doc", 5)},
                 {43, file(kDeletedFile, u"report.tmpl", 5)},
                 {44, file(kDeletedFile, u"A.TMP", 5)},
                 {45, file(kDeletedFile, u"a=b.txt", 5)},
                 {46, file(kDeletedFile, u"   ", 5)},
                 {47, file(kDeletedFile, u"x.doc", 5)},
                 {48, file(kDeletedFile, u"x.doc", 5)},
                 {49, file(kDeletedFile, u"X.DOC", 5)},
                 {50, file(kDeletedFile, u"same.zzz", 5)},
                 {51, file(kDeletedFile, u"same.zzz", 5)},
                 {52, file(kFileInUse, u"live.txt", 5)},
                 {20, file(kDeletedFile, u"system.txt", 5)},
                 {53, folder(u"deleted.dir", 5, kDeletedFile)},
                 {54, RecordBuilder(kDeletedFile).standardInformation(kCreated).fileName(5, u"nodata.txt").build()},
                 {55, RecordBuilder(kDeletedFile).standardInformation(kCreated).residentData({}).build()},
                 {56, RecordBuilder(kDeletedFile).fileName(5, u"broken.txt").rawAttribute(0x80, 0).build()}});
    std::multiset<std::string> names;
    for (const auto& [name, f] : run.finds)
        names.insert(name);
    // An "=" in a name is a character like any other.
    EXPECT_EQ(names, (std::multiset<std::string> {"A.TMP", "a=b.txt", "x.doc", "x(1).doc", "X(2).DOC", "same.zzz", "same.zzz"}));
    EXPECT_EQ(run.h.results.otherList().size(), 3u);  // A.TMP and the two same.zzz
    EXPECT_EQ(run.h.results.CategoryCount[1], 4u);
    EXPECT_EQ(run.h.results.CategoryCount[6], 3u);
}

TEST(NtfsScan, NameMask)
{
    // "*.jpg" matches B.JPG regardless of case, but not c.jpeg.
    ScanRun run({{40, file(kDeletedFile, u"a.jpg", 5)}, {41, file(kDeletedFile, u"B.JPG", 5)}, {42, file(kDeletedFile, u"c.jpeg", 5)}},
                128, "*.jpg");
    EXPECT_EQ(run.finds.size(), 2u);
    EXPECT_EQ(run.finds.count("a.jpg") + run.finds.count("B.JPG"), 2u);
}

TEST(NtfsScan, RecordsWithoutStandardInformationKeepThePreviousDate)
{
    // b.txt has no standard information, so it takes the date of the record scanned before it
    // (a.txt at 40). c.txt has an all-ones time, which is no time, so it is dated with today's
    // date.
    ScanRun run({{40, file(kDeletedFile, u"a.txt", 5)},
                 {41, RecordBuilder(kDeletedFile).fileName(5, u"b.txt").residentData(std::vector<std::byte>(3)).build()},
                 {42, RecordBuilder(kDeletedFile).standardInformation(~0ull).fileName(5, u"c.txt").residentData({}).build()}});
    const auto created = platform::shortDateText(*platform::fileTimeToLocalOleDate(kCreated));
    EXPECT_EQ(run.finds.find("b.txt")->second.date, created);
    EXPECT_EQ(run.finds.find("c.txt")->second.date, platform::shortDateText(platform::nowOleDate()));
}

// The times a restore gives the file come from the standard information, UTC as NTFS keeps
// them; a FILETIME of 0 (never set) or one with its top bit set is no time.
TEST(NtfsScan, FindsCarryTheStandardInformationsTimes)
{
    constexpr std::uint64_t kWritten = 132'537'600'001'234'567ull;  // late December 2020, to the 100 ns
    struct Case {
        const char* name;
        std::vector<std::byte> record;
        std::optional<std::int64_t> modified, created;
    };
    // Builds a deleted file with the given creation and modification FILETIMEs and 3 bytes of
    // resident data.
    auto withTimes = [](const std::u16string& name, std::uint64_t created, std::uint64_t modified) {
        return RecordBuilder(kDeletedFile).standardInformation(created, 0, modified).fileName(5, name)
            .residentData(std::vector<std::byte>(3)).build();
    };
    std::vector<Case> cases;
    cases.push_back({"both.txt", withTimes(u"both.txt", kCreated, kWritten), kWritten, kCreated});
    cases.push_back({"zero.txt", withTimes(u"zero.txt", 0, 0), std::nullopt, std::nullopt});
    cases.push_back({"top.txt", withTimes(u"top.txt", kCreated, ~0ull), std::nullopt, kCreated});
    // Unlike the listed date, which carries over from the previous record, these times are not
    // borrowed from top.txt at record 42.
    cases.push_back({"none.txt", RecordBuilder(kDeletedFile).fileName(5, u"none.txt").residentData(std::vector<std::byte>(3)).build(),
                     std::nullopt, std::nullopt});
    std::map<std::size_t, std::vector<std::byte>> records;
    for (std::size_t i = 0; i < cases.size(); ++i)
        records[40 + i] = cases[i].record;
    ScanRun run(std::move(records));
    for (const auto& c : cases) {
        const auto hit = run.finds.find(c.name);
        ASSERT_NE(hit, run.finds.end()) << c.name;
        EXPECT_EQ(hit->second.modified, c.modified) << c.name;
        EXPECT_EQ(hit->second.created, c.created) << c.name;
        EXPECT_FALSE(hit->second.wallClockTimes()) << c.name;
    }
}

TEST(NtfsScan, ParentWalkStopsAfter1024Folders)
{
    std::map<std::size_t, std::vector<std::byte>> records;
    for (std::size_t n = 100; n < 1200; ++n)
        records[n] = folder(u"d", n + 1);
    records[1200] = folder(u"top", 5);
    records[40] = file(kDeletedFile, u"deep.txt", 100);
    // 1280 positions, so that record 1200 lies inside the MFT.
    ScanRun run(std::move(records), 1280);
    ASSERT_EQ(run.finds.size(), 1u);
    const auto& path = run.finds.begin()->second.folder;
    std::string expected = "X:\\";
    for (int i = 0; i < 1024; ++i)
        expected += "d\\";
    EXPECT_EQ(path, expected);
}

TEST(NtfsScan, EmptyExtentListGivesAnEmptyImage)
{
    NtfsHarness h(test::syntheticVolume(std::vector<std::vector<std::byte>>(64)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    // With both lists empty, the scan has no MFT image to read.
    h.ntfs.MFTRunStart.clear();
    h.ntfs.MFTRunLength.clear();
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::AdvancedScan);
    EXPECT_EQ(h.ntfs.MFTSize, 0u);
    EXPECT_EQ(h.results.FilesFound, 0u);
    // Even an empty scan leaves the bar at 500, and it reports under QuickScan although
    // AdvancedScan was passed in.
    EXPECT_EQ(h.progress.lastBar, 500);
    EXPECT_EQ(h.progress.lastBarSender, Sender::QuickScan);
}

TEST(NtfsScan, ExtentListOfImpossibleSizeIsBoundedByTheDevice)
{
    std::vector<std::vector<std::byte>> records(64);
    records[40] = file(kDeletedFile, u"a.txt", 5);
    NtfsHarness h(test::syntheticVolume(std::move(records)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    // The two lengths add up to nearly 2^64 clusters, far more than the device holds. The MFT size
    // is then cut to the device size, 256 × 4096 = 1 MiB, and record 40 is still found.
    h.ntfs.MFTRunLength = {UINT64_MAX / 2, UINT64_MAX / 2};
    h.ntfs.MFTRunStart = {4, 4};
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    EXPECT_EQ(h.ntfs.MFTSize, h.volume.volumeSize());
    EXPECT_EQ(h.results.FilesFound, 1u);
}

TEST(NtfsScan, RecordsThatStraddleTwoExtents)
{
    // 512-byte clusters and 1 KiB records: record 28 begins in the last cluster of the first
    // extent and ends in the first cluster of the second.
    std::vector<std::vector<std::byte>> records(64);
    records[5] = folder(u".", 5);
    records[28] = file(kDeletedFile, u"split.txt", 5);
    records[40] = file(kDeletedFile, u"later.txt", 5);
    auto data = std::make_shared<test::VolumeBytes>();
    // 512 clusters of 512 bytes, a 256 KiB image.
    data->bytes.resize(512 * 512);
    // 512-byte sectors, 1 sector per cluster, 512 sectors in all, with the MFT at cluster 100.
    const auto boot = test::ntfsBootSector(512, 1, 512, 100);
    std::copy(boot.begin(), boot.end(), data->bytes.begin());
    // Record 0 describes 64 KiB in two extents of 57 and 71 clusters, which is 128 clusters of 512
    // bytes.
    records[0] = RecordBuilder(1).fileName(5, u"$MFT").nonResidentData(64 * 1024, test::encodeRunList({{100, 57}, {300, 71}})).build();
    for (std::size_t n = 0; n < records.size(); ++n) {
        for (std::size_t i = 0; i < records[n].size(); ++i) {
            const std::uint64_t offset = n * 1024 + i;  // offset in the image
            // Record 28 begins at offset 28672, and 28672 / 512 = 56, so it starts in cluster 156,
            // the last cluster of the first extent. Its second half, from offset 29184, is at
            // index 57 and lands in cluster 300.
            const std::uint64_t cluster = offset / 512 < 57 ? 100 + offset / 512 : 300 + offset / 512 - 57;
            data->bytes[cluster * 512 + offset % 512] = records[n][i];
        }
    }
    NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    // The lengths are read back from record 0's run list, not from the boot sector.
    EXPECT_EQ(h.ntfs.MFTRunLength, (std::vector<std::uint64_t> {57, 71}));
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    std::set<std::string> names;
    for (const auto& [name, value] : test::allFinds(h.results))
        names.insert(name);
    EXPECT_EQ(names, (std::set<std::string> {"split.txt", "later.txt"}));
}

TEST(NtfsScan, UnreadablePiecesAreZeroAndTheScanGoesOn)
{
    std::vector<std::vector<std::byte>> records(64);
    records[40] = file(kDeletedFile, u"lost.txt", 5);
    records[50] = file(kDeletedFile, u"kept.txt", 5);
    auto data = test::syntheticVolume(std::move(records));
    NtfsHarness h(data);
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    // Record 40 cannot be read: the piece that holds it fails, and the records around it are
    // read one by one.
    data->failing.push_back({4 * 4096 + 40 * 1024, 4 * 4096 + 41 * 1024});
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    // Only kept.txt is found; lost.txt, at record 40 inside the failing range, is not.
    const auto finds = test::allFinds(h.results);
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].name, "kept.txt");
}

// Clears the run flag on the n-th call to pump(). With n = 1 that is the first call. With n = 0 it
// is also the first call, and the check before the decrement keeps left_ from wrapping below zero.
class StopAfter final : public Pump {
public:
    StopAfter(std::atomic<bool>& flag, std::uint64_t n) : flag_(flag), left_(n) {}
    void pump() override
    {
        if (left_ == 0 || --left_ == 0)
            flag_ = false;
    }

private:
    std::atomic<bool>& flag_;
    std::uint64_t left_;
};

TEST(NtfsScan, StopKeepsWhatWasFound)
{
    std::vector<std::vector<std::byte>> records(128);
    for (std::size_t n = 40; n < 120; ++n)
        records[n] = file(kDeletedFile, u"f" + std::u16string(1, static_cast<char16_t>(u'a' + n % 26)) + u".txt", 5);
    NtfsHarness h(test::syntheticVolume(std::move(records)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    StopAfter stop(h.ScanActive, 1 + 60);  // the load's single piece, then about 60 records
    ScanContext ctx {h.volume, h.results, h.ScanActive, stop, h.progress, h.files};
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    EXPECT_GT(h.results.FilesScanned, 50u);
    EXPECT_LT(h.results.FilesScanned, 70u);
    // Records 1 to 39 hold no finds; the record at which the stop was seen is not examined.
    EXPECT_EQ(h.results.FilesFound, h.results.FilesScanned - 40);
    EXPECT_EQ(test::allFinds(h.results).size(), h.results.FilesFound);
    // The bar still ends at 500 after a stop.
    EXPECT_EQ(h.progress.lastBar, 500);

    // Stopped while loading: the record pass does not run.
    NtfsHarness h2(test::syntheticVolume(std::vector<std::vector<std::byte>>(64)));
    ASSERT_TRUE(ReadNTFSGeometry(h2.volume, h2.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h2.volume, h2.ntfs));
    // The flag drops on the first pump, which comes while the MFT image is loading.
    StopAfter stopNow(h2.ScanActive, 1);
    ScanContext ctx2 {h2.volume, h2.results, h2.ScanActive, stopNow, h2.progress, h2.files};
    NTFSFind1(ctx2, h2.ntfs, Sender::QuickScan);
    EXPECT_EQ(h2.results.FilesScanned, 0u);
}

TEST(NtfsScan, ProgressOfTheAdvancedPanel)
{
    std::vector<std::vector<std::byte>> records(256);
    NtfsHarness h(test::syntheticVolume(std::move(records)));
    ASSERT_TRUE(ReadNTFSGeometry(h.volume, h.ntfs, {}));
    ASSERT_TRUE(LocateMFT(h.volume, h.ntfs));
    auto ctx = h.context();
    NTFSFind1(ctx, h.ntfs, Sender::AdvancedScan);
    // The last count reported is 200, although 255 records are scanned in the end.
    EXPECT_EQ(h.progress.lastScanned, 200u);
    EXPECT_EQ(h.progress.lastPercent, 99);  // the last record starts at 255/256 of the image
    EXPECT_EQ(h.results.FilesScanned, 255u);
}

}  // namespace
}  // namespace tallowin

// Hostile volumes, end to end: each is opened, scanned quick and deep, and every find restored,
// as the program would. The unit tests check each decoder's answer to damage; here the whole
// chain must end, list the healthy files beside the damaged ones, and write nothing but plain
// files directly inside the save folder, and never more than the volume maps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_restore.h"
#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "support/test_support.h"
#include "unit/fat_test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

namespace fs = std::filesystem;
using test::putLE;
using test::RecordBuilder;

constexpr std::uint16_t kDeletedFile = 0;
constexpr std::uint16_t kFolderInUse = 3;
constexpr std::uint64_t kCreated = 131000000000000000ull;  // 2016-02-17
constexpr std::size_t kUserRecord = 30;  // past the records the system keeps for itself

// A save folder inside a folder of its own, so that anything written beside it shows.
struct SaveFolder {
    // The members are built in declaration order, so outer exists before path is computed from it,
    // and the folder is only made once both are set; swapping the two declarations would read
    // outer before it is built.
    SaveFolder() { fs::create_directory(path); }
    test::TempDir outer;
    fs::path path = outer.path() / "save";

    // Every restore target lies directly in the folder, which holds plain files only, and
    // nothing else was made beside it.
    void expectContained(const std::vector<RestoreResult>& restores) const
    {
        // Finds with no target are passed over. weakly_canonical resolves the part of the target
        // that exists, so a name that climbs with ".." or goes down through a separator yields a
        // different parent and fails here.
        for (const auto& r : restores) {
            if (!r.target.empty()) {
                EXPECT_EQ(fs::weakly_canonical(r.target).parent_path(), fs::canonical(path)) << r.target;
            }
        }
        // is_regular_file follows links, so a link to a plain file would pass it alone; is_symlink
        // looks at the entry itself and catches that case.
        for (const auto& e : fs::directory_iterator(path))
            EXPECT_TRUE(e.is_regular_file() && !e.is_symlink()) << e.path();
        // The outer folder must hold the save folder and nothing else, which shows any file
        // written next to it rather than into it.
        for (const auto& e : fs::directory_iterator(outer.path()))
            EXPECT_EQ(e.path(), path);
    }
    // The size of the biggest file in the save folder, or 0 when it is empty; the tests compare it
    // with the most bytes a volume can map.
    [[nodiscard]] std::uintmax_t largestFile() const
    {
        std::uintmax_t largest = 0;
        for (const auto& e : fs::directory_iterator(path))
            largest = std::max(largest, e.file_size());
        return largest;
    }
};

// What one pass over a volume gave: the finds of each scan and every restore.
struct Outcome {
    // False when the volume would not open; no scan then runs and every other field stays empty.
    bool opened = false;
    std::vector<ResultRow> quick, deep;
    // Filled with emplace, so when two finds share a listed name only the first restore is kept
    // here, while restores still holds both.
    std::map<std::string, RestoreResult> quickRestores;  // by listed name
    std::vector<RestoreResult> restores;                 // of both scans
    [[nodiscard]] bool quickFound(const std::string& name) const
    {
        return std::any_of(quick.begin(), quick.end(), [&](const auto& f) { return f.name == name; });
    }
    // A deleted short name has lost its first letter; the rest is compared.
    [[nodiscard]] bool quickFoundEnding(const std::string& tail) const { return endingIn(quick, tail); }
    [[nodiscard]] bool deepFoundEnding(const std::string& tail) const { return endingIn(deep, tail); }
    // Shared by both ending checks; an empty finds list gives false.
    [[nodiscard]] static bool endingIn(const std::vector<ResultRow>& finds, const std::string& tail)
    {
        return std::any_of(finds.begin(), finds.end(), [&](const auto& f) { return f.name.ends_with(tail); });
    }
};

using RestoreFn = std::function<RestoreResult(const ResultRow&, std::size_t)>;

// Takes every find in the store in order, appends it to finds, restores it with its position as
// the index, keeps the result by name when byName is not null, and appends it to out.restores, so
// the restores of both scans gather in one list. active is set to true before any restore runs.
void restoreAll(const ResultsStore& store, std::atomic<bool>& active, const RestoreFn& restore,
                std::vector<ResultRow>& finds, Outcome& out, std::map<std::string, RestoreResult>* byName)
{
    active = true;
    const auto all = test::allFinds(store);
    for (std::size_t i = 0; i < all.size(); ++i) {
        finds.push_back(all[i]);
        auto result = restore(all[i], i);
        if (byName)
            byName->emplace(all[i].name, result);
        out.restores.push_back(std::move(result));
    }
}

// Geometry has to be read before LocateMFT is tried; the && skips it when the read fails. The
// quick scan's finds are restored, then the results and counters are cleared so that the deep
// scan's store holds only its own finds. One RestoreNames serves both passes.
Outcome runNtfs(std::shared_ptr<test::VolumeBytes> bytes, const SaveFolder& save)
{
    Outcome out;
    test::NtfsHarness h(std::move(bytes));
    out.opened = ReadNTFSGeometry(h.volume, h.ntfs, {}) && LocateMFT(h.volume, h.ntfs);
    if (!out.opened)
        return out;
    auto ctx = h.context();
    auto reader = h.reader();
    RestoreNames names(save.path);
    const RestoreFn restore = [&](const ResultRow& row, std::size_t i) {
        return RestoreFileNTFS(reader, h.ntfs, row.find, names, row.name, i);
    };
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);
    restoreAll(h.results, h.ScanActive, restore, out.quick, out, &out.quickRestores);
    h.results.ClearResults();
    h.results.resetCounters();
    NTFSFind2(ctx, h.ntfs, Sender::AdvancedScan);
    restoreAll(h.results, h.ScanActive, restore, out.deep, out, nullptr);
    return out;
}

// Same two passes as runNtfs, for FAT. The active flag is set again before the deep scan, although
// restoreAll also sets it before restoring.
Outcome runFat(std::vector<std::byte> image, const SaveFolder& save)
{
    Outcome out;
    fattest::FatRun run(std::move(image));
    out.opened = run.open();
    if (!out.opened)
        return out;
    auto ctx = run.ctx();
    auto reader = run.reader();
    RestoreNames names(save.path);
    const RestoreFn restore = [&](const ResultRow& row, std::size_t i) {
        return RestoreFileFAT(reader, run.fat, row.find, names, row.name, i);
    };
    run.scan();
    restoreAll(run.results, run.active, restore, out.quick, out, &out.quickRestores);
    run.results.ClearResults();
    run.results.resetCounters();
    run.active = true;
    FATFind2(ctx, run.fat, Sender::AdvancedScan);
    restoreAll(run.results, run.active, restore, out.deep, out, nullptr);
    return out;
}

// Unzips a stored image from the source tree into dir as seed.img with the host gzip, then reads
// the plain bytes back.
std::vector<std::byte> unpackSeed(const std::string& relative, const fs::path& dir)
{
    const auto plain = dir / "seed.img";
    const auto r = test::run("gzip -dc " + test::quote(test::sourceDir() / relative) + " > " + test::quote(plain));
    EXPECT_EQ(r.status, 0);
    return test::readFile(plain);
}

// Byte i is (seed + 7·i) mod 256; with seed 3 it begins 3, 10, 17. Because 7 is odd, the pattern
// repeats only every 256 bytes.
std::vector<std::byte> patternOf(std::size_t n, int seed)
{
    std::vector<std::byte> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::byte>((seed + 7 * i) & 0xFF);
    return out;
}

// A record with flags 0 (not in use, so deleted) holding a name in the parent record and resident
// data of `size` pattern bytes. The default of 37 bytes is the size the hostile-name checks expect
// back.
std::vector<std::byte> deletedFile(const std::u16string& name, std::uint64_t parent, std::size_t size = 37)
{
    return RecordBuilder(kDeletedFile).standardInformation(kCreated).fileName(parent, name).residentData(patternOf(size, 3)).build();
}
// Flags 3 make an in-use folder record. Its parent reference is what the loop test ties into
// cycles.
std::vector<std::byte> folderRecord(const std::u16string& name, std::uint64_t parent)
{
    return RecordBuilder(kFolderInUse).standardInformation(kCreated).fileName(parent, name).indexRoot().build();
}

// Lays out 64 record slots and leaves those not given empty, so every given record number must be
// below 64.
std::shared_ptr<test::VolumeBytes> ntfsVolume(const std::map<std::size_t, std::vector<std::byte>>& given)
{
    std::vector<std::vector<std::byte>> records(64);
    for (const auto& [n, r] : given)
        records[n] = r;
    return test::syntheticVolume(std::move(records));
}

// Names no host path may take as they are.
const std::vector<std::u16string> kHostileNames {
    u"../../escape.txt", u"..", u".", u"a/b\\c.txt", u"/", u"\\",
    std::u16string(u"nul\0inside.txt", 14), u"\x01\x1b[2J\x7f.txt", u"..\\..\\up.txt",
};

// Each hostile name listed (but "." and ".." perhaps) came back whole, inside the save folder.
template <typename Run>
void expectHostileNamesRestoredInside(const Run& out, const SaveFolder& save)
{
    // With nine hostile names at least seven finds must be listed; each one restored must come
    // back as a 37-byte file.
    ASSERT_TRUE(out.opened);
    EXPECT_GE(out.quick.size(), kHostileNames.size() - 2);  // "." and ".." may be passed over
    for (const auto& [name, r] : out.quickRestores) {
        EXPECT_EQ(r.status, RestoreStatus::Restored) << name;
        EXPECT_EQ(fs::file_size(r.target), 37u) << name;
    }
    save.expectContained(out.restores);
}

// The hostile names take records 30 to 38, each with parent 5, the NTFS root folder.
TEST(HostileVolumes, NtfsNamesThatWouldLeaveTheSaveFolderAreRestoredInsideIt)
{
    std::map<std::size_t, std::vector<std::byte>> records;
    for (std::size_t i = 0; i < kHostileNames.size(); ++i)
        records[kUserRecord + i] = deletedFile(kHostileNames[i], 5);
    SaveFolder save;
    const auto out = runNtfs(ntfsVolume(records), save);
    expectHostileNamesRestoredInside(out, save);
}

TEST(HostileVolumes, FatNamesThatWouldLeaveTheSaveFolderAreRestoredInsideIt)
{
    fattest::MemoryFat image({});
    std::vector<fattest::Entry> entries;
    // Each name gets its own cluster, 10 + i, filled with 512 bytes of value i. Its 11-character
    // short name, e.g. "F0      TXT" (1 + 1 + 6 + 3 characters), is marked deleted and is preceded
    // by its long-name entries, as FAT lays them out.
    for (std::size_t i = 0; i < kHostileNames.size(); ++i) {
        const auto cluster = static_cast<std::uint32_t>(10 + i);
        std::string shortName = "F" + std::to_string(i) + "      TXT";
        const auto entry = fattest::deleted(fattest::shortEntry(shortName, 0x20, cluster, 37));
        for (const auto& part : fattest::longEntries(kHostileNames[i], entry, true))
            entries.push_back(part);
        entries.push_back(entry);
        image.fill(image.clusterOffset(cluster), 512, static_cast<std::uint8_t>(i));
    }
    image.putEntries(image.rootOffset(), entries);
    SaveFolder save;
    const auto out = runFat(image.bytes(), save);
    expectHostileNamesRestoredInside(out, save);
}

// The chain and the ".." links both loop; the scans must still end. The quick scan must list KEPT,
// and the deep scan must list both files. Names are matched by their ending because the deleted
// entry's first letter is gone.
TEST(HostileVolumes, FatChainAndParentLinkThatLoopEndBothScans)
{
    fattest::MemoryFat image({});
    // Folder "LOOP" at clusters 3 → 4 → 3; its ".." names cluster 4, whose ".." names 3.
    image.putEntries(image.rootOffset(), {fattest::shortEntry("LOOP       ", kFatAttrDirectory, 3, 0)});
    image.setFat(3, 4);
    image.setFat(4, 3);
    image.folder(3, 4, {fattest::deleted(fattest::shortEntry("KEPT    TXT", 0x20, 20, 100))});
    image.folder(4, 3, {fattest::deleted(fattest::shortEntry("OTHER   TXT", 0x20, 21, 100))});
    image.fill(image.clusterOffset(20), 1024, 9);
    SaveFolder save;
    const auto out = runFat(image.bytes(), save);
    ASSERT_TRUE(out.opened);
    EXPECT_TRUE(out.quickFoundEnding("EPT.TXT"));
    EXPECT_TRUE(out.deepFoundEnding("EPT.TXT"));
    EXPECT_TRUE(out.deepFoundEnding("THER.TXT"));
    save.expectContained(out.restores);
}

// Records 30 and 31 name each other as parent and 32 names itself; the two files sit in a loop
// folder and the self folder.
TEST(HostileVolumes, MftParentReferencesThatLoopEndTheWalk)
{
    SaveFolder save;
    const auto out = runNtfs(ntfsVolume({
                                 {30, folderRecord(u"ping", 31)},
                                 {31, folderRecord(u"pong", 30)},
                                 {32, folderRecord(u"self", 32)},
                                 {40, deletedFile(u"in-ping.txt", 30)},
                                 {41, deletedFile(u"in-self.txt", 32)},
                             }),
                             save);
    ASSERT_TRUE(out.opened);
    EXPECT_TRUE(out.quickFound("in-ping.txt"));
    EXPECT_TRUE(out.quickFound("in-self.txt"));
    // A folder path under 64 KiB shows that the parent walk stopped instead of growing around the
    // loop.
    for (const auto& [name, find] : out.quick)
        EXPECT_LT(find.folder.size(), 64u * 1024) << name;
    save.expectContained(out.restores);
}

// A deleted record whose fields are damaged after its fixups were applied on the volume.
struct RecordDamage {
    // Shown with the failing case, so a failed check names the damage.
    const char* what;
    // Edits the built record in place and is given the offset of its file-name attribute, taken
    // before that attribute was added.
    std::function<void(std::vector<std::byte>&, std::size_t fileNameAt)> damage;
};

TEST(HostileVolumes, DamagedRecordsEndCleanlyAndTheirNeighbourIsStillFound)
{
    // Offsets follow the NTFS record header (fixup offset at 0x04, count at 0x06, first attribute
    // at 0x14) and the attribute header (length at +4, resident content length at +0x10). The name
    // length sits 0x40 into the name content, which starts 0x18 into the attribute.
    const RecordDamage damages[] {
        {"zero attribute length", [](auto& r, std::size_t) { putLE(r, 0x38 + 4, 0, 4); }},
        {"attribute past the record end", [](auto& r, std::size_t at) { putLE(r, at + 4, 0x10000, 4); }},
        {"name length past the record", [](auto& r, std::size_t at) { r[at + 0x18 + 0x40] = std::byte {0xFF}; }},
        {"name attribute content past the record", [](auto& r, std::size_t at) { putLE(r, at + 0x10, 0xFFFFFF, 4); }},
        {"fixup count past the record", [](auto& r, std::size_t) { putLE(r, 0x06, 0xFFFF, 2); }},
        {"fixup array past the record", [](auto& r, std::size_t) { putLE(r, 0x04, 0x3FF, 2); }},
        {"first attribute past the record", [](auto& r, std::size_t) { putLE(r, 0x14, 0xFFF8, 2); }},
    };
    for (const auto& d : damages) {
        RecordBuilder builder(kDeletedFile);
        builder.standardInformation(kCreated);
        // Taken before fileName is added, so it is where the file-name attribute starts.
        const auto fileNameAt = builder.position();
        auto damaged = builder.fileName(5, u"damaged.txt").residentData(patternOf(50, 1)).build();
        d.damage(damaged, fileNameAt);
        SaveFolder save;
        // The damaged record is 30 and the healthy one 31; the healthy one must be listed and
        // restored whatever the damage to its neighbour does.
        const auto out = runNtfs(ntfsVolume({{kUserRecord, damaged}, {kUserRecord + 1, deletedFile(u"healthy.txt", 5)}}), save);
        ASSERT_TRUE(out.opened) << d.what;
        ASSERT_TRUE(out.quickFound("healthy.txt")) << d.what;
        EXPECT_EQ(out.quickRestores.at("healthy.txt").status, RestoreStatus::Restored) << d.what;
        save.expectContained(out.restores);
    }
}

// A deleted file whose data attribute says `size` and maps `runList`.
struct RunCase {
    const char* what;
    std::uint64_t size;
    std::vector<std::byte> runList;
    // 0 means no file may hold any byte.
    std::uintmax_t mostBytes;  // the most the restore may write
};

TEST(HostileVolumes, RunListsRestoreNoMoreThanTheyMapOnTheVolume)
{
    // 256 clusters of 4096 bytes, 1 MiB, the size of the synthetic volume.
    constexpr std::uintmax_t kVolumeBytes = 256 * 4096;
    // In a run header the low nibble gives how many length bytes follow and the high nibble how
    // many offset bytes; 0x81 means one length byte and eight offset bytes. The last case starts
    // 100 clusters at cluster 250 of a 256-cluster volume.
    const RunCase cases[] {
        {"huge offset", 8192, test::bytesOf({0x81, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x00}), 0},
        {"huge count", 1ull << 40, test::bytesOf({0x18, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x40, 0x00}),
         kVolumeBytes},
        {"eight 0xFF offset bytes", 8192,
         test::bytesOf({0x81, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}), 0},
        {"size of 2^40 with one small run", 1ull << 40, test::encodeRunList({{64, 1}}), 4096},
        {"count past the end of the volume", 8192, test::encodeRunList({{250, 100}}), 8192},
    };
    for (const auto& c : cases) {
        const auto record = RecordBuilder(kDeletedFile)
                                .standardInformation(kCreated)
                                .fileName(5, u"runs.bin")
                                .nonResidentData(c.size, c.runList)
                                .build();
        SaveFolder save;
        const auto out = runNtfs(ntfsVolume({{kUserRecord, record}}), save);
        ASSERT_TRUE(out.opened) << c.what;
        // Whatever the run list claims, no written file may pass the case's bound, and no restore
        // may report full success.
        EXPECT_LE(save.largestFile(), c.mostBytes) << c.what;
        for (const auto& r : out.restores)
            EXPECT_NE(r.status, RestoreStatus::Restored) << c.what;
        save.expectContained(out.restores);
    }
}

TEST(HostileVolumes, VolumeCutShortInTheMiddleOfTheMft)
{
    // One MFT extent that the cut leaves half on the device: the records before the cut are
    // listed, nothing past it.
    {
        auto volume = ntfsVolume({{kUserRecord, deletedFile(u"before.txt", 5)}, {60, deletedFile(u"after.txt", 5)}});
        // With 1 KiB records, cutting 40 KiB into the MFT keeps record 30 whole and drops record
        // 60.
        volume->bytes.resize(test::kMftCluster * 4096 + 40 * 1024);
        SaveFolder save;
        const auto out = runNtfs(volume, save);
        ASSERT_TRUE(out.opened);
        EXPECT_TRUE(out.quickFound("before.txt"));
        EXPECT_FALSE(out.quickFound("after.txt"));
        save.expectContained(out.restores);
    }
    // Two extents, the second one cut: the records of the first are listed, and the deep scan
    // of the 256 clusters the boot sector promises meets reads past the end of the device.
    {
        constexpr std::uint64_t kSecondExtent = 100;
        // Flags 1 make record 0 an in-use $MFT record whose data maps two extents of 8 clusters:
        // 32 KiB at the usual cluster, which holds records 0 to 31, and 32 KiB at cluster 100,
        // which holds records 32 to 63.
        auto record0 = RecordBuilder(1)
                           .standardInformation(0)
                           .fileName(5, u"$MFT")
                           .nonResidentData(64 * 1024, test::encodeRunList({{test::kMftCluster, 8}, {kSecondExtent, 8}}))
                           .build();
        auto volume = ntfsVolume({{0, record0}, {kUserRecord, deletedFile(u"before.txt", 5)}});
        const auto after = deletedFile(u"after.txt", 5);
        // Record 60 is the 28th record of the second extent: 100·4096 + 28·1024.
        const auto afterAt = kSecondExtent * 4096 + (60 - 32) * 1024;
        std::memcpy(volume->bytes.data() + afterAt, after.data(), after.size());
        // Cutting 16 KiB into the second extent keeps records 32 to 47, so record 60 is gone.
        volume->bytes.resize(kSecondExtent * 4096 + 16 * 1024);
        SaveFolder save;
        const auto out = runNtfs(volume, save);
        ASSERT_TRUE(out.opened);
        EXPECT_TRUE(out.quickFound("before.txt"));
        EXPECT_FALSE(out.quickFound("after.txt"));
        save.expectContained(out.restores);
    }
}

// A boot-sector field of a real volume set to a zero or absurd value.
struct BootPatch {
    // Shown with a failing case.
    const char* what;
    std::size_t offset;
    // Written little-endian into `width` bytes at `offset`.
    std::uint64_t value;
    unsigned width;
};

TEST(HostileVolumes, FatBootSectorsOfZeroOrAbsurdGeometry)
{
    const BootPatch patches[] {
        {"bytes per sector 0", 11, 0, 2},         {"bytes per sector 0xFFFF", 11, 0xFFFF, 2},
        {"bytes per sector 4096", 11, 4096, 2},   {"sectors per cluster 0", 13, 0, 1},
        {"sectors per cluster 255", 13, 255, 1},  {"reserved sectors 0", 14, 0, 2},
        {"reserved sectors 0xFFFF", 14, 0xFFFF, 2}, {"no FAT copies", 16, 0, 1},
        {"255 FAT copies", 16, 255, 1},           {"root entries 0", 17, 0, 2},
        {"root entries 0xFFFF", 17, 0xFFFF, 2},   {"no sectors", 19, 0, 2},
        {"4 Gi sectors", 32, 0xFFFFFFFF, 4},      {"sectors per FAT 0", 22, 0, 2},
        {"sectors per FAT 0xFFFF", 22, 0xFFFF, 2},
    };
    test::TempDir dir;
    const auto seed = unpackSeed("fuzz/corpus/fat_image/fat16-2m.img.gz", dir.path());
    {
        SaveFolder save;
        const auto out = runFat(seed, save);
        ASSERT_TRUE(out.opened);
        ASSERT_TRUE(out.quickFoundEnding(".BIN"));
    }
    // A patched image may not open at all; only containment is checked, and that no file grows
    // past the whole image.
    for (const auto& p : patches) {
        auto image = seed;
        putLE(image, p.offset, p.value, p.width);
        SaveFolder save;
        const auto out = runFat(std::move(image), save);
        save.expectContained(out.restores);
        EXPECT_LE(save.largestFile(), seed.size()) << p.what;
    }
}

TEST(HostileVolumes, NtfsBootSectorsOfZeroOrAbsurdGeometry)
{
    const BootPatch patches[] {
        {"bytes per sector 0", 0x0B, 0, 2},           {"bytes per sector 0xFFFF", 0x0B, 0xFFFF, 2},
        {"cluster byte 0", 0x0D, 0, 1},               {"cluster byte 0x80", 0x0D, 0x80, 1},
        {"cluster byte 0xFF", 0x0D, 0xFF, 1},         {"cluster byte 0xE0", 0x0D, 0xE0, 1},
        {"no sectors", 0x28, 0, 8},                   {"2^63 sectors", 0x28, 1ull << 63, 8},
        {"MFT at cluster 0", 0x30, 0, 8},             {"MFT past the end", 0x30, 1ull << 62, 8},
        {"MFT record size byte 0", 0x40, 0, 1},       {"MFT record size byte 0x80", 0x40, 0x80, 1},
    };
    test::TempDir dir;
    const auto seed = unpackSeed("fuzz/corpus/ntfs_image/ntfs-3m.img.gz", dir.path());
    // Wraps plain image bytes as a volume for the NTFS harness.
    const auto volumeOf = [](std::vector<std::byte> bytes) {
        auto v = std::make_shared<test::VolumeBytes>();
        v->bytes = std::move(bytes);
        return v;
    };
    {
        SaveFolder save;
        const auto out = runNtfs(volumeOf(seed), save);
        ASSERT_TRUE(out.opened);
        ASSERT_TRUE(out.quickFound("a.bin"));
    }
    for (const auto& p : patches) {
        auto image = seed;
        putLE(image, p.offset, p.value, p.width);
        SaveFolder save;
        const auto out = runNtfs(volumeOf(std::move(image)), save);
        save.expectContained(out.restores);
        EXPECT_LE(save.largestFile(), seed.size()) << p.what;
    }
}

}  // namespace
}  // namespace tallowin

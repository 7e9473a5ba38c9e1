#include <gtest/gtest.h>

#include <set>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_dir_path.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::deleted;
using fattest::Entry;
using fattest::FatRun;
using fattest::join;
using fattest::longEntries;
using fattest::MemoryFat;
using fattest::shortEntry;
using fattest::StopAfter;

constexpr std::uint8_t kFile = 0x20;
constexpr std::uint8_t kDir = kFatAttrDirectory;
constexpr std::uint8_t kLabel = 0x08;

// A folder entry named `name` (long name in front of its 8.3 entry) that starts at `cluster`.
std::vector<Entry> folderEntry(std::u16string_view name, std::string_view name11, std::uint32_t cluster)
{
    const auto e = shortEntry(name11, kDir, cluster, 0);
    auto all = longEntries(name, e);
    all.push_back(e);
    return all;
}

class RecordingProgress final : public ScanProgress {
public:
    void percent(Sender, int p, int bar) override { percents.push_back({p, bar}); }
    void scanned(Sender, std::uint64_t count) override { scannedAt.push_back(count); }
    void foundTotal(Sender, std::uint64_t total) override { totals.push_back(total); }
    std::vector<std::pair<int, int>> percents;
    std::vector<std::uint64_t> scannedAt, totals;
};

// Files the system lists on the mounted drive.
class ExistingFiles final : public VolumeFiles {
public:
    std::set<std::string> paths;
    std::optional<std::vector<platform::HostDirEntry>> list(std::string_view) const override { return std::nullopt; }
    bool fileExists(std::string_view path) const override { return paths.contains(std::string(path)); }
    std::unique_ptr<platform::RegularFile> openFile(std::string_view) const override { return nullptr; }
};

void deepScan(FatRun& run, Sender sender = Sender::AdvancedScan)
{
    run.results.ClearResults();
    run.results.resetCounters();
    run.active = true;
    auto ctx = run.ctx();
    FATFind2(ctx, run.fat, sender);
}

std::string walk(FatRun& run, std::uint32_t child, std::uint32_t parent)
{
    auto ctx = run.ctx();
    return GetDirPath(ctx, run.fat, child, parent);
}

// FAT32, 512-byte clusters: the root at cluster 2, 7 MiB of data area.
MemoryFat::Layout fat32Layout()
{
    MemoryFat::Layout l;
    l.kind = kFsFat32;
    l.sectorsPerFat = 128;
    l.totalSectors = 16384;
    return l;
}

TEST(FatDirPath, WalksUpThroughTheParentsToTheRoot)
{
    struct Case {
        const char* what;
        MemoryFat::Layout layout;
        bool label;
    };
    for (const auto& c : {Case {"FAT16 with a label", {}, true}, Case {"FAT16, a folder first in the root", {}, false},
                          Case {"FAT32 with a label", fat32Layout(), true}, Case {"FAT32, a folder first in the root", fat32Layout(), false}})
    {
        SCOPED_TRACE(c.what);
        MemoryFat image(c.layout);
        std::vector<Entry> root;
        if (c.label)
            root.push_back(shortEntry("VOLUME     ", kLabel, 0, 0));
        image.putEntries(image.folderOffset(0), join({root, folderEntry(u"Docs", "DOCS       ", 10)}));
        image.folder(10, 0, folderEntry(u"Old stuff", "OLDSTU~1   ", 11));
        image.folder(11, 10, folderEntry(u"Inner", "INNER      ", 12));
        image.folder(12, 11, {});
        FatRun run(image.bytes());
        ASSERT_TRUE(run.open());
        EXPECT_EQ(walk(run, 10, 0), "Docs\\");
        EXPECT_EQ(walk(run, 12, 11), "Docs\\Old stuff\\Inner\\");
        EXPECT_EQ(walk(run, 11, 10), "Docs\\Old stuff\\");
        // A child its parent does not name: nothing is known of where it was but its cluster.
        EXPECT_EQ(walk(run, 40, 10), "Folder 40\\");
    }
}

TEST(FatDirPath, EndsOnLoopsAndDamageWithTheFolderItCannotPlace)
{
    MemoryFat image(fat32Layout());
    image.putEntries(image.folderOffset(0), folderEntry(u"Top", "TOP        ", 10));
    // 20 and 21 name each other as parent and child; 22 lies in 20.
    image.folder(20, 21, join({folderEntry(u"B", "B          ", 21), folderEntry(u"C", "C          ", 22)}));
    image.folder(21, 20, folderEntry(u"A", "A          ", 20));
    image.folder(22, 20, {});
    // 30 names itself as its parent.
    image.folder(30, 30, folderEntry(u"Self", "SELF       ", 30));
    // 40's parent lies far beyond the volume; 41 lies in 40.
    image.folder(40, 0x0FFFFFF0, folderEntry(u"Lost", "LOST       ", 41));
    image.folder(41, 40, {});
    // 50 is named in 51, which is file data, not a folder.
    image.fill(image.clusterOffset(51), 512, 7);
    image.folder(50, 51, {});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());

    // A path the walk cannot finish starts with the folder it could not place, never with a
    // folder above it: 21 is named "B" in 20, but 20 lies inside 21.
    EXPECT_EQ(walk(run, 22, 20), "Folder 21\\A\\C\\");
    EXPECT_EQ(walk(run, 30, 30), "Folder 30\\");
    EXPECT_EQ(walk(run, 41, 40), "Folder 40\\Lost\\");
    EXPECT_EQ(walk(run, 41, 0x0FFFFFF0), "Folder 41\\");
    EXPECT_EQ(walk(run, 41, 1), "Folder 41\\");
    EXPECT_EQ(walk(run, 50, 51), "Folder 50\\");
    EXPECT_EQ(walk(run, 10, 0), "Top\\");
}

TEST(FatDirPath, DeepChainsEndAfterTheWalkLimitAndPathsAreNotCut)
{
    constexpr std::uint32_t kFolders = FatDirPaths::kDeepestWalk + 100;
    constexpr std::uint32_t kFirst = 10;
    MemoryFat image(fat32Layout());
    image.putEntries(image.folderOffset(0), folderEntry(u"Level", "LEVEL      ", kFirst));
    for (std::uint32_t i = 0; i < kFolders; ++i) {
        const std::uint32_t self = kFirst + i;
        const std::vector<Entry> sub = i + 1 < kFolders ? folderEntry(u"Level", "LEVEL      ", self + 1) : std::vector<Entry> {};
        image.folder(self, i == 0 ? 0 : self - 1, sub);
    }
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());

    std::string expected;
    for (int i = 0; i < 30; ++i)
        expected += "Level\\";
    EXPECT_EQ(walk(run, kFirst + 29, kFirst + 28), expected);  // 180 characters, whole

    // Past the walk's limit the folder it stopped at stands for everything above.
    const auto last = kFirst + kFolders - 1;
    std::string longest = "Folder " + std::to_string(last - FatDirPaths::kDeepestWalk) + "\\";
    for (std::size_t i = 0; i < FatDirPaths::kDeepestWalk; ++i)
        longest += "Level\\";
    EXPECT_EQ(walk(run, last, last - 1), longest);
}

TEST(FatDeepScan, FindsTheDeletedFilesOfEveryFolderByItsFirstCluster)
{
    MemoryFat image(fat32Layout());
    image.putEntries(image.folderOffset(0), join({{shortEntry("VOLUME     ", kLabel, 0, 0)}, folderEntry(u"Docs", "DOCS       ", 10)}));
    const auto report = shortEntry("REPORT  DOC", kFile, 300, 52736, fattest::kDate2016);
    const auto big = shortEntry("BIG     BIN", kFile, 400, 0xFFFFFFF0u);
    const auto photo = shortEntry("PHOTO~1 JPG", kFile, 500, 1000);
    // Docs names no folder at 11 any more: its entry was overwritten.
    image.folder(10, 0, {shortEntry("KEEP    TXT", kFile, 90, 10)});
    image.folder(11, 10,
                 join({{deleted(report)}, {deleted(big)}, longEntries(u"Photo from the beach.jpg", photo, true), {deleted(photo)},
                       {shortEntry("LIVE    TXT", kFile, 91, 10)},
                       {deleted(shortEntry("EMPTY   TXT", kFile, 92, 0))},
                       {deleted(shortEntry("FUTURE  TXT", kFile, 93, 10, fattest::packDate(2100, 1, 1)))},
                       {deleted(shortEntry("FAR     TXT", kFile, 0x0FFFFFF0, 10))},
                       {deleted(shortEntry("GONE       ", kDir, 94, 0))}}));
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    deepScan(run);

    EXPECT_FALSE(run.active.load()) << "the deep scan ends the run";
    // Docs no longer names cluster 11: the live tree does not reach it, so its live-marked
    // file is as lost as its deleted ones, and its place is known by its cluster alone.
    const auto found = run.finds();
    ASSERT_EQ(found.size(), 4u);
    EXPECT_TRUE(run.find("LIVE.TXT", "X:\\Folder 11\\"));
    EXPECT_FALSE(run.find("KEEP.TXT"));
    const auto reportFind = run.find("\u00F5EPORT.DOC");
    ASSERT_TRUE(reportFind);
    EXPECT_EQ(reportFind->find.locator, 300u);
    EXPECT_EQ(reportFind->find.folder, "X:\\Folder 11\\");
    EXPECT_EQ(reportFind->find.date, "2016/03/07");
    EXPECT_EQ(reportFind->find.size, 52736u);
    EXPECT_EQ(reportFind->find.origin, FindOrigin::FatDeepEntry);
    // Its write stamp, as the restore gives it; no creation stamp was written.
    EXPECT_EQ(reportFind->find.modified, fatStampTicks(fattest::kDate2016, fattest::kNoon));
    EXPECT_TRUE(reportFind->find.wallClockTimes());
    EXPECT_FALSE(reportFind->find.created);
    // Sizes from 2 GiB up are real sizes, not negative ones.
    const auto bigFind = run.find("\u00F5IG.BIN");
    ASSERT_TRUE(bigFind);
    EXPECT_EQ(bigFind->find.size, 0xFFFFFFF0u);
    const auto beach = run.find("Photo from the beach.jpg");
    ASSERT_TRUE(beach);
    EXPECT_EQ(beach->find.locator, 500u);
    EXPECT_EQ(beach->find.folder, "X:\\Folder 11\\");
    // Files, live and deleted, of both folders: KEEP.TXT; the seven files of cluster 11.
    EXPECT_EQ(run.results.FilesScanned, 1u + 7u);
    EXPECT_EQ(run.results.FilesFound, 4u);
}

TEST(FatDeepScan, PathsComeFromTheParentsAndLiveNamesHideDeletedOnes)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0), folderEntry(u"Docs", "DOCS       ", 10));
    image.folder(10, 0, {deleted(shortEntry("OLD        ", kDir, 11, 0))});
    image.folder(11, 10, {deleted(shortEntry("REPORT  DOC", kFile, 300, 100)), deleted(shortEntry("NOTES   TXT", kFile, 301, 100))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    ExistingFiles files;
    files.paths.insert("X:\\Docs\\\u00F5LD\\\u00F5OTES.TXT");
    run.files = &files;
    deepScan(run);
    const auto found = run.finds();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "\u00F5EPORT.DOC");
    EXPECT_EQ(found[0].find.folder, "X:\\Docs\\\u00F5LD\\");
}

TEST(FatDeepScan, ReadsTheWholeDataAreaButNothingBeyondTheVolume)
{
    struct Case {
        const char* what;
        std::uint32_t totalSectors;
        std::uint32_t imageSectors;
    };
    // The boot sector's total is larger than the image in the second case: the scan must stop
    // at the image's end and still reach its last cluster.
    for (const auto& c : {Case {"total as stored", 16384, 0}, Case {"total beyond the image", 16384, 12001}}) {
        SCOPED_TRACE(c.what);
        auto layout = fat32Layout();
        layout.totalSectors = c.totalSectors;
        layout.imageSectors = c.imageSectors;
        MemoryFat image(layout);
        const std::uint64_t sectors = c.imageSectors != 0 ? c.imageSectors : c.totalSectors;
        const auto lastCluster = static_cast<std::uint32_t>(2 + (sectors * 512 - image.clusterOffset(2)) / 512 - 1);
        image.folder(lastCluster, 0, {deleted(shortEntry("LAST    DOC", kFile, 300, 100))});
        image.folder(5, 0, {deleted(shortEntry("FIRST   DOC", kFile, 301, 100))});
        FatRun run(image.bytes());
        ASSERT_TRUE(run.open());
        RecordingProgress progress;
        run.progress = &progress;
        deepScan(run);
        EXPECT_TRUE(run.find("\u00F5AST.DOC"));
        EXPECT_TRUE(run.find("\u00F5IRST.DOC"));
        ASSERT_FALSE(progress.percents.empty());
        EXPECT_EQ(progress.percents.back(), std::make_pair(100, 500));
        for (std::size_t i = 1; i < progress.percents.size(); ++i)
            EXPECT_LE(progress.percents[i - 1].first, progress.percents[i].first);
    }
}

// The clusters of a live file whose chain fits its size hold that file's bytes: what looks like
// a folder in them is the file's content, and the pass does not read them. A chain that does
// not fit (longer than the size, or running into itself) is damage: its clusters are read like
// any other, and a deleted folder in them is found.
TEST(FatDeepScan, OnlyTheWholeChainsOfLiveFilesArePassedOver)
{
    MemoryFat image(fat32Layout());  // 512-byte clusters
    image.putEntries(image.folderOffset(0), {shortEntry("WHOLE   BIN", kFile, 20, 1024), shortEntry("LONGER  BIN", kFile, 30, 512),
                                             shortEntry("LOOP    BIN", kFile, 40, 3 * 512)});
    image.chain({20, 21});
    image.chain({30, 31});
    image.setFat(40, 41);
    image.setFat(41, 40);
    image.folder(21, 0, {deleted(shortEntry("A       DOC", kFile, 300, 100))});
    image.folder(31, 0, {deleted(shortEntry("B       DOC", kFile, 301, 100))});
    image.folder(41, 0, {deleted(shortEntry("C       DOC", kFile, 302, 100))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    RecordingProgress progress;
    run.progress = &progress;
    deepScan(run);
    std::set<std::uint64_t> found;
    for (const auto& f : run.finds())
        found.insert(f.find.locator);
    EXPECT_EQ(found, (std::set<std::uint64_t> {301, 302})) << "the folders in the damaged chains, not the one in the whole chain";
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.back(), std::make_pair(100, 500));
}

TEST(FatDeepScan, DataThatOnlyLooksLikeAFolderIsNotOne)
{
    MemoryFat image(fat32Layout());
    // A text file starting with "..." and, by chance, a deleted-looking record further on.
    image.fill(image.clusterOffset(20), 512, 3);
    std::string text = "... and so on ...";
    std::memcpy(image.bytes().data() + image.clusterOffset(20), text.data(), text.size());
    image.bytes()[image.clusterOffset(20) + 32] = std::byte {'.'};
    image.bytes()[image.clusterOffset(20) + 33] = std::byte {'.'};
    image.putEntries(image.clusterOffset(20) + 64, {deleted(shortEntry("FAKE    DOC", kFile, 300, 100))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    deepScan(run);
    EXPECT_TRUE(run.finds().empty());
    EXPECT_EQ(run.results.FilesScanned, 0u);
}

TEST(FatDeepScan, CountersFollowTheirCadenceAndTheFat16ClusterIgnoresTheHighWord)
{
    MemoryFat::Layout layout;
    layout.sectorsPerCluster = 4;
    MemoryFat image(layout);
    std::vector<Entry> files;
    for (int i = 0; i < 25; ++i) {
        auto e = shortEntry("FILE" + std::to_string(10 + i) + "  TXT", kFile, 300 + i, 100);
        fattest::put(e, 20, 7, 2);  // a high word FAT16 does not use
        files.push_back(deleted(e));
    }
    image.folder(10, 0, files);
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    RecordingProgress progress;
    run.progress = &progress;
    deepScan(run);
    EXPECT_EQ(run.results.FilesFound, 25u);
    EXPECT_EQ(progress.totals, (std::vector<std::uint64_t> {10, 20}));
    EXPECT_EQ(progress.scannedAt, (std::vector<std::uint64_t> {10, 20}));
    const auto first = run.find("\u00F5ILE10.TXT");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->find.locator, 300u);
}

TEST(FatDeepScan, MaskAndStop)
{
    MemoryFat image(fat32Layout());
    image.folder(10, 0, {deleted(shortEntry("PHOTO   JPG", kFile, 300, 100)), deleted(shortEntry("PHOTO   PNG", kFile, 301, 100))});
    image.folder(4000, 0, {deleted(shortEntry("LATE    JPG", kFile, 302, 100))});
    FatRun masked(image.bytes());
    ASSERT_TRUE(masked.open());
    masked.results.NameMask = "*.jpg";
    deepScan(masked);
    EXPECT_TRUE(masked.find("\u00F5HOTO.JPG"));
    EXPECT_TRUE(masked.find("\u00F5ATE.JPG"));
    EXPECT_EQ(masked.finds().size(), 2u);

    // Stop pressed early: the scan ends at once, leaves the run cleared and reads no further.
    FatRun stopped(image.bytes());
    ASSERT_TRUE(stopped.open());
    StopAfter stop(stopped.active, 3);
    stopped.pump = &stop;
    deepScan(stopped);
    EXPECT_FALSE(stopped.active.load());
    EXPECT_FALSE(stopped.find("\u00F5ATE.JPG"));

    // A run already stopped reads nothing and stays stopped.
    FatRun idle(image.bytes());
    ASSERT_TRUE(idle.open());
    idle.active = false;
    auto ctx = idle.ctx();
    FATFind2(ctx, idle.fat, Sender::AdvancedScan);
    EXPECT_TRUE(idle.finds().empty());
    EXPECT_FALSE(idle.active.load());
}

// A deleted folder whose first cluster is full goes on in a free cluster of entries; which one
// the scan takes for its continuation, by where it lies and by the files it names.
TEST(FatDeepScan, FollowsAFolderPastItsFirstCluster)
{
    struct Case {
        const char* what;
        std::uint32_t further;       // the cluster holding the folder's fifteenth file
        std::uint32_t lastFirst;     // the first cluster of the last file of the first cluster
        std::uint32_t furtherFirst;  // the first cluster of the file in `further`
        bool fullFirst;              // the first cluster has no end mark
        bool furtherAllocated;       // `further` is in use in the FAT
        bool followed;
    };
    const std::vector<Case> table {
        {"the next cluster", 21, 100, 300, true, false, true},
        {"written before the next file's data", 103, 100, 104, true, false, true},
        {"written after the next file's data", 106, 100, 103, true, false, true},
        {"the folder ended in its first cluster", 21, 100, 300, false, false, false},
        {"the further cluster is another file's now", 21, 100, 300, true, true, false},
        {"files that do not go on from the folder's", 150, 100, 120, true, false, false},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        MemoryFat image(fat32Layout());
        std::vector<Entry> first;
        const std::size_t files = c.fullFirst ? 14 : 13;
        for (std::size_t i = 0; i < files; ++i) {
            const bool last = i + 1 == files;
            // Files of three clusters each; the last one ends at lastFirst + 2.
            const std::uint32_t at = last ? c.lastFirst : 40 + static_cast<std::uint32_t>(i) * 3;
            first.push_back(deleted(shortEntry("FIRST" + std::to_string(10 + i) + " TXT", kFile, at, 1500)));
        }
        image.folder(20, 0, first);
        image.putEntries(image.clusterOffset(c.further), {deleted(shortEntry("FURTHER TXT", kFile, c.furtherFirst, 1500))});
        if (c.furtherAllocated)
            image.chain({c.further});
        FatRun run(image.bytes());
        ASSERT_TRUE(run.open());
        deepScan(run);
        EXPECT_EQ(run.finds().size(), files + (c.followed ? 1 : 0));
        const auto further = run.find("\u00F5URTHER.TXT");
        EXPECT_EQ(further.has_value(), c.followed);
        if (further) {
            EXPECT_EQ(further->find.folder, "X:\\Folder 20\\");
        }
    }
}

// Clusters that look like a folder's first one but are not: a "." entry naming another cluster
// (a folder of a volume image stored as a file) or a ".." entry naming no cluster of the volume.
TEST(FatDeepScan, FalseFoldersGiveNoFinds)
{
    MemoryFat image(fat32Layout());
    image.folder(30, 0, {deleted(shortEntry("REAL    TXT", kFile, 300, 100))});
    // "." names 12: these are the entries of cluster 12 of some other volume.
    image.putEntries(image.clusterOffset(31), {shortEntry(".", kDir, 12, 0), shortEntry("..", kDir, 0, 0),
                                               deleted(shortEntry("INNER   TXT", kFile, 301, 100))});
    image.folder(32, 0x0FFFFFF0, {deleted(shortEntry("NOWHERE TXT", kFile, 302, 100))});
    // A parent that is no folder (written over since) still leaves a folder of the volume.
    image.fill(image.clusterOffset(33), 512, 5);
    image.folder(34, 33, {deleted(shortEntry("ORPHAN  TXT", kFile, 303, 100))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    deepScan(run);
    EXPECT_TRUE(run.find("\u00F5EAL.TXT"));
    EXPECT_TRUE(run.find("\u00F5RPHAN.TXT", "X:\\Folder 34\\"));
    EXPECT_EQ(run.finds().size(), 2u);
}

}  // namespace
}  // namespace tallowin

/*
 * Exercises the FAT folder scanner against small in-memory volume images, checking which deleted
 * and live entries it reports, under which folder paths and with which summary fields. Each test
 * builds a MemoryFat, places raw directory entries in the root or in cluster-based folders, opens
 * a FatRun over the bytes, and then either calls scan() or drives FATFind1 itself over a DirList
 * it prepares. ListedFiles plays the system's own listing of a mounted drive, and
 * RecordingProgress captures progress callbacks so their cadence per Sender can be compared. Cases
 * cover plausibility filtering, equal names, name masks, FAT32 high cluster words, looping
 * folders, reused clusters, stopping and progress.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/fat/fat_chain.h"
#include "engine/fat/fat_dir_scan.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::deleted;
using fattest::Entry;
using fattest::FatRun;
using fattest::join;
using fattest::longEntries;
using fattest::MemoryFat;
using fattest::named;
using fattest::packDate;
using fattest::packTime;
using fattest::shortEntry;

// Archive attribute bit for plain files; the directory bit is taken from the engine's own constant
// so both sides test the same value.
constexpr std::uint8_t kFile = 0x20;
constexpr std::uint8_t kDir = kFatAttrDirectory;

// The listing the system would give for a mounted drive.
class ListedFiles final : public VolumeFiles {
public:
    // Keyed by the exact path string, so a path spelled in another case or without its trailing
    // backslash misses and list() returns nullopt, as for an unlisted folder.
    std::map<std::string, std::vector<platform::HostDirEntry>> folders;
    std::optional<std::vector<platform::HostDirEntry>> list(std::string_view path) const override
    {
        const auto it = folders.find(std::string(path));
        if (it == folders.end())
            return std::nullopt;
        return it->second;
    }
    // Every file lookup answers false and every open gives null, so only the folder listing
    // carries information in these tests.
    bool fileExists(std::string_view) const override { return false; }
    std::unique_ptr<platform::RegularFile> openFile(std::string_view) const override { return nullptr; }
};

// Keeps each progress callback in call order, together with its sender, so a test can compare how
// often and with what counts each scan mode reports.
class RecordingProgress final : public ScanProgress {
public:
    void scanned(Sender s, std::uint64_t count) override { scannedAt.push_back({s, count}); }
    void foundTotal(Sender s, std::uint64_t total) override { totals.push_back({s, total}); }
    void categoryCount(int category, std::uint64_t count) override { categories.push_back({category, count}); }
    std::vector<std::pair<Sender, std::uint64_t>> scannedAt, totals;
    std::vector<std::pair<int, std::uint64_t>> categories;
};

// A deleted short entry after a volume label: only the file is reported, and the deleted entry's
// lost first character comes back as U+00F5 while the extension is kept.
TEST(FatDirScan, DeletedFileInTheRootWithAndWithoutLongName)
{
    MemoryFat image({});
    // Cluster 1234, size 52736 and 2016-03-07 come back in the summary as
    // "cluster|folder|date|size".
    const auto report = shortEntry("REPORT  DOC", kFile, 1234, 52736, packDate(2016, 3, 7));
    image.putEntries(image.folderOffset(0), {shortEntry("VOLUME     ", 0x08, 0, 0), deleted(report)});
    FatRun plain(image.bytes());
    ASSERT_TRUE(plain.open());
    plain.scan();
    const auto found = plain.finds();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "\u00F5EPORT.DOC");
    EXPECT_EQ(plain.keyed("DOC", "\u00F5EPORT.DOC"), "1234|X:\\|2016/03/07|52736");
    EXPECT_EQ(plain.results.FilesFound, 1u);
    EXPECT_EQ(plain.results.CategoryCount[1], 1u);
    // The label counts as scanned too, giving 2, although only the file is found.
    EXPECT_EQ(plain.results.FilesScanned, 2u);

    MemoryFat withName({});
    // The third argument marks the long-name set and its short entry as deleted, as treeVolume's
    // comment shows for Old; here the full long name replaces the U+00F5 form.
    withName.putEntries(withName.folderOffset(0), named(u"Report.doc", report, true));
    FatRun longName(withName.bytes());
    ASSERT_TRUE(longName.open());
    longName.scan();
    ASSERT_TRUE(longName.find("Report.doc", "X:\\"));
    EXPECT_EQ(longName.find("Report.doc")->find.locator, 1234u);
}

TEST(FatDirScan, ImplausibleOrEmptyDeletedEntriesAreNotListed)
{
    MemoryFat image({});
    // Dates are judged against the current year, so the future cases are built relative to it
    // rather than fixed.
    const int year = currentYear();
    // Rejected: size 0, cluster 8193 beyond ClusterCount, a date two years ahead, a packed date
    // whose month field is 13, hour 25, and the live entry. Accepted: 31 December of next year,
    // cluster exactly 8192, cluster 0 with a nonzero size, and the largest 32-bit size.
    image.putEntries(image.folderOffset(0),
                     {deleted(shortEntry("EMPTY   DOC", kFile, 20, 0)),
                      deleted(shortEntry("FAR     DOC", kFile, 8193, 10)),            // beyond ClusterCount (8192)
                      deleted(shortEntry("FUTURE  DOC", kFile, 20, 10, packDate(year + 2, 1, 1))),
                      deleted(shortEntry("MONTH   DOC", kFile, 20, 10, (30 << 9) | (13 << 5) | 1)),
                      deleted(shortEntry("HOUR    DOC", kFile, 20, 10, fattest::kDate2016, packTime(25, 0))),
                      shortEntry("LIVE    DOC", kFile, 20, 10),
                      deleted(shortEntry("NEXTYEARDOC", kFile, 20, 10, packDate(year + 1, 12, 31))),
                      deleted(shortEntry("EDGE    DOC", kFile, 8192, 10)),
                      deleted(shortEntry("ZERO    DOC", kFile, 0, 10)),
                      deleted(shortEntry("BIG     DOC", kFile, 20, 0xFFFFFFFF))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    std::vector<std::string> names;
    for (const auto& f : run.finds())
        names.push_back(f.name);
    // Finds keep the order of their entries in the folder.
    EXPECT_EQ(names, (std::vector<std::string> {"\u00F5EXTYEAR.DOC", "\u00F5DGE.DOC", "\u00F5ERO.DOC", "\u00F5IG.DOC"}));
    EXPECT_EQ(run.find("\u00F5IG.DOC")->find.size, 0xFFFFFFFFu);
    // All ten entries are counted as scanned, the dropped ones and the live one included.
    EXPECT_EQ(run.results.FilesScanned, 10u);
}

TEST(FatDirScan, EqualNamesInOneFolder)
{
    MemoryFat image({});
    // Two pairs of equal long names: a.txt has an extension, README has none.
    image.putEntries(image.folderOffset(0),
                     join({named(u"a.txt", shortEntry("A       TXT", kFile, 20, 5), true),
                           named(u"a.txt", shortEntry("A~1     TXT", kFile, 21, 6), true),
                           named(u"README", shortEntry("README     ", kFile, 22, 7), true),
                           named(u"README", shortEntry("README~1   ", kFile, 23, 8), true)}));
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    EXPECT_EQ(run.keyed("TXT", "a.txt"), "20|X:\\|2016/03/07|5");
    // The second a.txt gets a "(1)" suffix in the TXT list so neither find overwrites the other.
    EXPECT_EQ(run.keyed("TXT", "a.txt(1)"), "21|X:\\|2016/03/07|6");
    std::vector<std::string> other;
    // Names without an extension go to the other list, where both README finds keep the same plain
    // key, unlike the extension lists.
    for (const auto index : run.results.otherList())
        other.push_back(std::string(run.results.keyOf(index)) + "=" + FatRun::summary(run.results.find(index)));
    EXPECT_EQ(other, (std::vector<std::string> {"README=22|X:\\|2016/03/07|7", "README=23|X:\\|2016/03/07|8"}));
}

TEST(FatDirScan, NameMaskFiltersFilesButNeverFolders)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0),
                     join({named(u"photo.JPG", shortEntry("PHOTO   JPG", kFile, 20, 5), true),
                           named(u"photo.png", shortEntry("PHOTO   PNG", kFile, 21, 5), true),
                           named(u"Pictures", shortEntry("PICTURES   ", kDir, 30, 0), true)}));
    image.folder(30, 0, {deleted(shortEntry("HOLIDAY JPG", kFile, 31, 9))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    // The mask is matched without regard to case: photo.JPG passes "*.jpg".
    run.results.NameMask = "*.jpg";
    // DirList is set up by hand and walked by index, re-reading its size each pass, because
    // FATFind1 appends the subfolders it meets (Pictures here) while the loop runs.
    run.fat.DirList = {"X:\\"};
    auto ctx = run.ctx();
    for (std::size_t i = 0; i < run.fat.DirList.size(); ++i)
        FATFind1(ctx, run.fat, Sender::AdvancedScan, run.fat.DirList[i]);
    EXPECT_TRUE(run.find("photo.JPG"));
    EXPECT_FALSE(run.find("photo.png"));
    // Pictures is walked although its name fails the mask, and the deleted file inside it matches
    // the mask.
    EXPECT_TRUE(run.listed("X:\\Pictures\\"));
    EXPECT_TRUE(run.find("\u00F5OLIDAY.JPG", "X:\\Pictures\\"));
}

TEST(FatDirScan, HighClusterWordCountsOnlyOnFat32)
{
    // Cluster 65536 + 50: the high 16 bits go into the entry's upper cluster word.
    const auto entry = deleted(shortEntry("HIGH    DOC", kFile, (1u << 16) | 50u, 10));
    MemoryFat fat16({});
    fat16.putEntries(fat16.folderOffset(0), {entry});
    FatRun run16(fat16.bytes());
    ASSERT_TRUE(run16.open());
    run16.scan();
    // On FAT16 the upper word is dropped, leaving cluster 50.
    EXPECT_EQ(run16.find("\u00F5IGH.DOC")->find.locator, 50u);

    MemoryFat fat32({kFsFat32, 512, 1, 32, 2, 600, 0, 100000, 2000});
    fat32.putEntries(fat32.folderOffset(0), {entry});
    FatRun run32(fat32.bytes());
    ASSERT_TRUE(run32.open());
    run32.scan();
    // On FAT32 both words form the cluster number.
    EXPECT_EQ(run32.find("\u00F5IGH.DOC")->find.locator, 65536 + 50u);
}

// Root: live Docs (10) holding a deleted folder Old (20, freed) and a live folder Live (30).
MemoryFat treeVolume()
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0), named(u"Docs", shortEntry("DOCS       ", kDir, 10, 0)));
    // Clusters 10 and 30 are marked in use; cluster 20 stays free, as a deleted folder's cluster
    // would be.
    image.chain({10});
    image.chain({30});
    image.folder(10, 0,
                 join({named(u"Old", shortEntry("OLD        ", kDir, 20, 0), true),
                       named(u"Live", shortEntry("LIVE       ", kDir, 30, 0))}));
    // The second argument is the parent's cluster; Old's folder, with its deleted a.doc, sits in
    // the free cluster 20.
    image.folder(20, 10, named(u"a.doc", shortEntry("A       DOC", kFile, 21, 100), true));
    image.folder(30, 10, named(u"b.doc", shortEntry("B       DOC", kFile, 31, 200), true));
    return image;
}

TEST(FatDirScan, UnmountedVolumeIsWalkedFromItsRawEntries)
{
    auto image = treeVolume();
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    // DirList grows in the order folders are met: the root, Docs, then Old before Live, following
    // their entries inside Docs.
    EXPECT_EQ(run.fat.DirList, (std::vector<std::string> {"X:\\", "X:\\Docs\\", "X:\\Docs\\Old\\", "X:\\Docs\\Live\\"}));
    EXPECT_TRUE(run.find("a.doc", "X:\\Docs\\Old\\"));
    EXPECT_TRUE(run.find("b.doc", "X:\\Docs\\Live\\"));
    EXPECT_EQ(run.finds().size(), 2u);

    // A second scan over the same state starts afresh and finds the same.
    run.scan();
    EXPECT_EQ(run.finds().size(), 2u);
}

TEST(FatDirScan, FoldersListedByTheSystemInAnotherCaseAreStillRead)
{
    auto image = treeVolume();
    FatRun run(image.bytes());
    ListedFiles listing;
    // The system listing spells Docs and Live in another case and shows a file, note.txt, that has
    // no raw entry.
    listing.folders["X:\\"] = {{"docs", true}};
    listing.folders["X:\\docs\\"] = {{"LIVE", true}, {"note.txt", false}};
    listing.folders["X:\\docs\\LIVE\\"] = {};
    run.files = &listing;
    ASSERT_TRUE(run.open());
    run.scan();
    // The listing's spellings are used for the mounted folders, and the deleted Old, absent from
    // the listing, is added after them under the listed parent's spelling.
    EXPECT_EQ(run.fat.DirList, (std::vector<std::string> {"X:\\", "X:\\docs\\", "X:\\docs\\LIVE\\", "X:\\docs\\Old\\"}));
    EXPECT_TRUE(run.find("b.doc", "X:\\docs\\LIVE\\"));
    EXPECT_TRUE(run.find("a.doc", "X:\\docs\\Old\\"));
    EXPECT_EQ(run.finds().size(), 2u);
}

TEST(FatDirScan, AFolderWithoutItsOwnNameInTheCacheIsFoundByWalkingFromTheRoot)
{
    auto image = treeVolume();
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    auto ctx = run.ctx();
    // Only this deep path is given and nothing has read DOCS or LIVE yet, so the path has to be
    // resolved from the root, matching each part without regard to case.
    run.fat.DirList = {"X:\\DOCS\\LIVE\\"};  // straight to a deep folder, in another case
    FATFind1(ctx, run.fat, Sender::QuickScan, run.fat.DirList[0]);
    EXPECT_TRUE(run.find("b.doc", "X:\\DOCS\\LIVE\\"));
    // A path whose last part has no entry adds nothing and leaves the earlier find in place.
    FATFind1(ctx, run.fat, Sender::QuickScan, "X:\\Docs\\Missing\\");
    EXPECT_EQ(run.finds().size(), 1u);
}

TEST(FatDirScan, LoopingFolderLinksAndChainsEndWithEachFolderReadOnce)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0), named(u"A", shortEntry("A          ", kDir, 10, 0)));
    image.setFat(10, 12);  // A: 10 -> 12 -> 10
    image.setFat(12, 10);
    image.chain({11});
    auto inA = join({named(u"B", shortEntry("B          ", kDir, 11, 0)),
                     named(u"one.doc", shortEntry("ONE     DOC", kFile, 40, 1), true)});
    // TWO is pushed after the filler, near the end of cluster 12, so it is reached only if the
    // walk follows 10 -> 12 before cutting the loop.
    inA.resize(29, shortEntry("FILLER  BIN", kFile, 41, 1));  // fills cluster 10 and most of 12
    inA.push_back(deleted(shortEntry("TWO     DOC", kFile, 42, 1)));
    image.folder({10, 12}, 0, inA);
    // B links back to A and to itself, two folder loops the walk has to cut off.
    image.folder(11, 10,
                 join({named(u"Back to A", shortEntry("BACKTO~1   ", kDir, 10, 0)),
                       named(u"Self", shortEntry("SELF       ", kDir, 11, 0)),
                       named(u"three.doc", shortEntry("THREE   DOC", kFile, 43, 1), true)}));
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    std::multiset<std::string> names;
    for (const auto& f : run.finds())
        names.insert(f.name);
    // Each file appears once despite the looping chain and the looping links.
    EXPECT_EQ(names, (std::multiset<std::string> {"one.doc", "\u00F5WO.DOC", "three.doc"}));
    // An upper bound rather than an exact size: a walk that kept re-entering the loops would
    // exceed it.
    EXPECT_LE(run.fat.DirList.size(), 5u);
}

TEST(FatDirScan, DeletedAndLiveFoldersOfOneNameAreBothRead)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0),
                     join({named(u"Work", shortEntry("WORK       ", kDir, 40, 0), true),
                           named(u"Work", shortEntry("WORK       ", kDir, 41, 0))}));
    image.chain({41});
    image.folder(40, 0, named(u"x.doc", shortEntry("X       DOC", kFile, 50, 1), true));
    image.folder(41, 0, named(u"y.doc", shortEntry("Y       DOC", kFile, 51, 1), true));
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    // Both Work entries share one path, so DirList holds it once and both folders are read into
    // it.
    EXPECT_EQ(run.fat.DirList, (std::vector<std::string> {"X:\\", "X:\\Work\\"}));
    EXPECT_TRUE(run.find("x.doc", "X:\\Work\\"));
    EXPECT_TRUE(run.find("y.doc", "X:\\Work\\"));
}

TEST(FatDirScan, DeletedFolderWhoseFirstClusterIsTakenIsNotRead)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0),
                     join({named(u"Reused", shortEntry("REUSED     ", kDir, 50, 0), true),
                           named(u"NoDot", shortEntry("NODOT      ", kDir, 51, 0), true)}));
    // Cluster 50 is in use again, so the deleted Reused folder is not read even though its old
    // contents are still there.
    image.chain({50});  // another file owns cluster 50 now
    image.folder(50, 0, named(u"stale.doc", shortEntry("STALE   DOC", kFile, 60, 1), true));
    // Cluster 51 is written raw, without the "." and ".." entries that folder() puts first, and
    // the scan does not take it as NoDot's folder.
    image.putEntries(image.clusterOffset(51), {deleted(shortEntry("JUNK    DOC", kFile, 61, 1))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    EXPECT_TRUE(run.finds().empty());
}

TEST(FatDirScan, FolderChainAcrossClustersAndALongNameAcrossTheirBoundary)
{
    MemoryFat image({});
    image.putEntries(image.folderOffset(0), named(u"Big", shortEntry("BIG        ", kDir, 60, 0)));
    // A chain that jumps from 60 to 70, so a walk that simply read the next clusters in order
    // would read the wrong data.
    image.chain({60, 70, 71});
    std::vector<Entry> entries;
    for (int i = 0; i < 12; ++i)
        entries.push_back(shortEntry("LIVE" + std::to_string(10 + i) + "  TXT", kFile, 90, 1));
    const auto spanning = shortEntry("SPANNI~1DOC", kFile, 91, 77);
    const auto parts = named(u"spanning the cluster boundary.doc", spanning, true);
    ASSERT_EQ(parts.size(), 4u);  // after "." , ".." and 12 files: two in cluster 60, two in cluster 70
    entries.insert(entries.end(), parts.begin(), parts.end());
    // Filler pads to 30 entries so that LAST falls in cluster 71, reachable only through the
    // chain.
    entries.resize(30, shortEntry("FILLER  BIN", kFile, 93, 1));  // fills cluster 70
    entries.push_back(deleted(shortEntry("LAST    DOC", kFile, 92, 5)));
    image.folder({60, 70, 71}, 0, entries);
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    // The long name is rebuilt although its parts are split between clusters 60 and 70.
    EXPECT_TRUE(run.find("spanning the cluster boundary.doc", "X:\\Big\\"));
    EXPECT_TRUE(run.find("\u00F5AST.DOC", "X:\\Big\\"));
}

TEST(FatDirScan, FolderRunningOffTheVolumeEndsThere)
{
    // The image holds only part of what the boot sector counts, so cluster 7000 lies outside it.
    MemoryFat image({kFsFat16, 512, 1, 1, 2, 32, 512, 8192, 1000});
    image.putEntries(image.folderOffset(0), named(u"Edge", shortEntry("EDGE       ", kDir, 80, 0)));
    image.setFat(80, 7000);  // the next cluster lies far beyond the image
    image.setFat(7000, 0xFFFF);
    image.folder(80, 0, {deleted(shortEntry("INSIDE  DOC", kFile, 81, 5))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    // The cluster inside the image is still read; the walk ends at the missing one without losing
    // what it found.
    EXPECT_TRUE(run.find("\u00F5NSIDE.DOC", "X:\\Edge\\"));
}

TEST(FatDirScan, StopEndsTheFolderAtTheNextEntry)
{
    MemoryFat image({});
    std::vector<Entry> many;
    for (int i = 0; i < 100; ++i)
        many.push_back(deleted(shortEntry("F" + std::to_string(1000 + i) + "   DOC", kFile, 20, 1)));
    image.putEntries(image.folderOffset(0), many);
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    // StopAfter is tied to run.active with a count of 30; once it trips, the folder walk stops at
    // the next entry.
    fattest::StopAfter stop(run.active, 30);
    run.pump = &stop;
    run.active = true;
    run.fat.DirList = {"X:\\"};
    auto ctx = run.ctx();
    FATFind1(ctx, run.fat, Sender::QuickScan, "X:\\");
    // 29 scanned and found: the entry at which the stop is seen is neither counted nor reported.
    EXPECT_EQ(run.results.FilesScanned, 29u);
    EXPECT_EQ(run.results.FilesFound, 29u);
}

TEST(FatDirScan, ProgressFollowsTheSendersCadence)
{
    MemoryFat image({});
    std::vector<Entry> many;
    for (int i = 0; i < 60; ++i)
        many.push_back(deleted(shortEntry("D" + std::to_string(1000 + i) + "   DOC", kFile, 20, 1)));
    many.push_back(shortEntry("LIVE    TXT", kFile, 21, 1));
    image.putEntries(image.folderOffset(0), many);
    // A fresh FatRun per sender over the same image, so counts from one mode do not carry into the
    // other.
    for (const auto sender : {Sender::QuickScan, Sender::AdvancedScan}) {
        FatRun run(image.bytes());
        ASSERT_TRUE(run.open());
        RecordingProgress progress;
        run.progress = &progress;
        run.scan(sender);
        ASSERT_EQ(progress.totals.size(), 1u);
        EXPECT_EQ(progress.totals[0].first, sender);
        // Both modes report a single total of 50, though the image holds 60 deleted entries.
        EXPECT_EQ(progress.totals[0].second, 50u);
        if (sender == Sender::QuickScan) {
            EXPECT_TRUE(progress.scannedAt.empty());
            // QuickScan sends no scanned counts and one count for category 1.
            EXPECT_EQ(progress.categories, (std::vector<std::pair<int, std::uint64_t>> {{1, 50}}));
        } else {
            // AdvancedScan sends six scanned counts, the last at 60, and no category counts.
            EXPECT_EQ(progress.scannedAt.size(), 6u);
            EXPECT_EQ(progress.scannedAt.back().second, 60u);
            EXPECT_TRUE(progress.categories.empty());
        }
    }
}

}  // namespace
}  // namespace tallowin

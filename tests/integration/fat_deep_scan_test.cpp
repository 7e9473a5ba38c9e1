// The deep scan on volumes made by the real tools: a volume formatted over, a folder whose
// entry in its parent was overwritten, and damaged volumes whose folder links loop.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_restore.h"
#include "integration/fat_reference.h"
#include "support/restore_text.h"
#include "integration/mtools_volume.h"
#include "support/manifest.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using fattest::MtoolsVolume;
using test::TempDir;

// Clears the results and counters first, so that every find afterwards comes from FATFind2 alone
// and none is left from an earlier run.scan(); the flag is set to true beforehand and must read
// false once the deep scan returns.
void deepScan(FatRun& run)
{
    run.results.ClearResults();
    run.results.resetCounters();
    run.active = true;
    auto ctx = run.ctx();
    FATFind2(ctx, run.fat, Sender::AdvancedScan);
    EXPECT_FALSE(run.active.load()) << "the deep scan ends the run";
}

// "/Alpha/" -> "X:\Alpha\".
std::string volumePath(std::string_view slashed)
{
    // The result keeps the slashes' places as backslashes, and an empty input gives just "X:",
    // with no backslash at the end.
    std::string out = "X:" + std::string(slashed);
    std::replace(out.begin(), out.end(), '/', '\\');
    return out;
}

// Restores one find into `saveDir` and gives the SHA-256 of what came out.
std::string restoredHash(FatRun& run, const ResultRow& find, const std::filesystem::path& saveDir)
{
    run.active = true;
    const auto result = run.restore(find, saveDir);
    run.active = false;
    EXPECT_EQ(result.status, RestoreStatus::Restored) << find.name << ": " << test::describe(result);
    return result.status == RestoreStatus::Restored ? test::sha256File(result.target) : std::string {};
}

// A formatted-over image with a manifest: rows flagged "deep" must be missed by the normal scan,
// then found by the deep scan under their "deep-folder=" path with the right size. Rows also
// flagged "intact" must restore to the manifest hash, "live" and "stale" rows must never be found,
// and the image must keep its bytes.
TEST(FatDeepScanVolumes, FormattedOverVolumeGivesBackItsOldFolders)
{
    TempDir dir;
    const auto image = test::unpackFixture("generated/fat32-reformatted.img.gz", dir.path());
    const auto manifest =
        test::readManifest(test::sourceDir() / "tests/fixtures/generated/fat32-reformatted.manifest.tsv");
    const auto before = test::sha256File(image);
    FatRun run(image);
    ASSERT_TRUE(run.open());
    ASSERT_EQ(run.volume.state.FsKind, kFsFat32);

    // The normal scan runs first: a deep row found here would mean the deep scan is not what
    // reaches these files.
    run.scan();
    for (const auto& e : manifest) {
        if (e.has("deep")) {
            EXPECT_FALSE(run.find(e.name)) << "the directory scan reached " << e.folder << e.name;
        }
    }

    deepScan(run);
    const auto saveDir = dir / "saved";
    std::filesystem::create_directory(saveDir);
    std::size_t deep = 0;
    for (const auto& e : manifest) {
        if (!e.has("deep"))
            continue;
        ++deep;
        // Takes the text after the "deep-folder=" prefix; rfind(..., 0) == 0 is a prefix test, the
        // last matching flag wins, and with no such flag the folder stays empty.
        std::string folder;
        for (const auto& flag : e.flags)
            if (flag.rfind("deep-folder=", 0) == 0)
                folder = flag.substr(std::string("deep-folder=").size());
        const auto find = run.find(e.name, volumePath(folder));
        ASSERT_TRUE(find) << "not found in " << folder << ": " << e.name;
        EXPECT_EQ(find->find.size, e.size) << e.name;
        // Only intact rows are restored and hashed; the other deep rows need only be listed at the
        // right size.
        if (e.has("intact")) {
            EXPECT_EQ(restoredHash(run, *find, saveDir), e.sha256) << e.name;
        }
    }
    // Fails if the manifest had no deep rows, which would leave the loop above checking nothing.
    EXPECT_GT(deep, 0u);
    // No file of the new volume's live files, and none that was live on the old one.
    for (const auto& e : manifest) {
        if (e.has("live") || e.has("stale")) {
            EXPECT_FALSE(run.find(e.name)) << e.folder << e.name;
        }
    }
    EXPECT_EQ(test::sha256File(image), before);
}

// Zeroes, in the first cluster of the folder at `cluster`, the entry of the subfolder named
// `shortName` (8 + 3 bytes) and the long-name entries in front of it, as if overwritten.
void overwriteFolderEntry(const std::filesystem::path& image, FatRun& run, std::uint32_t cluster, std::string_view shortName)
{
    // The cluster's byte offset is its first sector times the bytes per sector; only that one
    // cluster is searched, 32 bytes at a time, and the first entry whose leading bytes match
    // shortName is the one changed.
    const auto& v = run.volume.state;
    const std::uint64_t start = ClusterToSector(v, run.fat.geometry, cluster) * v.BytesPerSector;
    auto bytes = test::readFile(image);
    // Stops before the reads below could run past the end of the image.
    ASSERT_LE(start + v.BytesPerCluster, bytes.size());
    for (std::uint64_t at = start; at < start + v.BytesPerCluster; at += kFatDirEntryBytes) {
        if (std::memcmp(bytes.data() + at, shortName.data(), shortName.size()) != 0)
            continue;
        std::uint64_t from = at;
        // Steps back over each entry whose attribute byte, offset 11, marks a long name, but never
        // past the cluster's start. With the short entry at start+96 and long-name entries at
        // start+32 and start+64, from ends at start+32 and 96 bytes are zeroed.
        while (from > start && std::to_integer<std::uint8_t>(bytes[from - kFatDirEntryBytes + 11]) == kFatAttrLongName)
            from -= kFatDirEntryBytes;
        std::fill(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(at + kFatDirEntryBytes), std::byte {0});
        // Opening with in as well as out keeps the file's other bytes, where out alone would
        // truncate it, so only the zeroed range is written back.
        std::ofstream out(image, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(from));
        out.write(reinterpret_cast<const char*>(bytes.data() + from), static_cast<std::streamsize>(at + kFatDirEntryBytes - from));
        return;
    }
    FAIL() << "no entry " << shortName;
}

// The first cluster of the folder `name` in the root, read from the root's raw entries.
std::uint32_t rootFolderCluster(FatRun& run, std::string_view shortName)
{
    // Reads the whole root region, RootDirSectors sectors from FirstRootSector, into one buffer.
    // The first entry whose leading bytes match gives its first cluster, with the high half used
    // when the volume is FAT32.
    const auto& v = run.volume.state;
    std::vector<std::byte> root(run.fat.geometry.RootDirSectors * v.BytesPerSector);
    EXPECT_TRUE(run.volume.ReadSector(run.fat.geometry.FirstRootSector, root));
    for (std::size_t at = 0; at + kFatDirEntryBytes <= root.size(); at += kFatDirEntryBytes)
        if (std::memcmp(root.data() + at, shortName.data(), shortName.size()) == 0)
            return FatDirEntry(ByteSpan(root).subspan(at, kFatDirEntryBytes)).firstCluster(v.FsKind == kFsFat32);
    // The failure does not stop the test; the caller gets 0.
    ADD_FAILURE() << "no folder " << shortName << " in the root";
    return 0;
}

// For each kind, the entry of Hidden away is zeroed inside Top. The normal scan then sees only
// Visible.doc; the deep scan must also give the two files deleted below that folder, exactly three
// finds, with both restoring to the host files' bytes.
TEST(FatDeepScanVolumes, ReachesAFolderWhoseParentEntryWasOverwritten)
{
    // Each tool is looked for by its bare name, then under /usr/sbin; missing either way skips the
    // whole test.
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mmd"})
        if (!test::haveTool(tool) && !test::haveTool(std::string("/usr/sbin/") + tool))
            GTEST_SKIP() << tool << " is not installed";
    struct Kind {
        const char* what;
        const char* mkfs;
        int kib;
    };
    for (const auto& kind : {Kind {"FAT16", "-F 16", 20480}, Kind {"FAT32", "-F 32 -s 1", 40960}}) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        MtoolsVolume v(dir, kind.mkfs, kind.kib);
        v.tool("mmd", "Top");
        v.put("Top/Live.txt", 100, 1);
        v.put("Top/Visible.doc", 4000, 5);
        // Last in Top, so that zeroing its entry hides no other one behind an end mark.
        v.tool("mmd", "Top/Hidden away");
        const auto lost = v.put("Top/Hidden away/Lost report.doc", 7000, 2);
        v.put("Top/Hidden away/Kept.txt", 300, 3);
        v.tool("mmd", "Top/Hidden away/Inner");
        const auto inner = v.put("Top/Hidden away/Inner/Inner photo.jpg", 5000, 4);
        // Both files deleted inside Hidden away can only be reached through its folder, while
        // Visible.doc stays in Top where the normal scan reads it.
        v.tool("mdel", "Top/Hidden away/Lost report.doc");
        v.tool("mdel", "Top/Hidden away/Inner/Inner photo.jpg");
        v.tool("mdel", "Top/Visible.doc");
        ASSERT_TRUE(v.ok());

        // A separate run reads the geometry and finds Top's cluster before the image changes;
        // "HIDDEN~1   " is the 11-byte padded short name matched in Top.
        FatRun probe(v.image());
        ASSERT_TRUE(probe.open());
        const auto top = rootFolderCluster(probe, "TOP        ");
        overwriteFolderEntry(v.image(), probe, top, "HIDDEN~1   ");
        const auto before = test::sha256File(v.image());

        FatRun run(v.image());
        ASSERT_TRUE(run.open());
        run.scan();
        EXPECT_TRUE(run.find("Visible.doc", "X:\\Top\\"));
        EXPECT_FALSE(run.find("Lost report.doc"));
        EXPECT_FALSE(run.find("Inner photo.jpg"));

        deepScan(run);
        // The folder's own name is gone with its entry; Inner is still named by it.
        const auto lostFind = run.find("Lost report.doc", "X:\\");
        const auto innerFind = run.find("Inner photo.jpg", "X:\\Inner\\");
        ASSERT_TRUE(lostFind);
        ASSERT_TRUE(innerFind);
        EXPECT_TRUE(run.find("Visible.doc", "X:\\Top\\"));
        // Three finds, two from the hidden folder plus Visible.doc; the live files are not finds.
        EXPECT_EQ(run.finds().size(), 3u);
        const auto saveDir = dir / "saved";
        std::filesystem::create_directory(saveDir);
        EXPECT_EQ(restoredHash(run, *lostFind, saveDir), test::sha256File(lost));
        EXPECT_EQ(restoredHash(run, *innerFind, saveDir), test::sha256File(inner));
        EXPECT_EQ(test::sha256File(v.image()), before);
    }
}

// Both damaged fixtures must let the deep scan end, which deepScan checks, and must count at least
// one file; every find's folder starts with "X:\" and ends in a backslash, and the image keeps its
// bytes.
TEST(FatDeepScanVolumes, DamagedVolumesWithLoopingLinksEnd)
{
    for (const char* fixture : {"fat_deleted_dir.raw.gz", "fat32_loop.raw.gz"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const auto image = test::unpackFixture(fixture, dir.path());
        const auto before = test::sha256File(image);
        FatRun run(image);
        ASSERT_TRUE(run.open());
        deepScan(run);
        EXPECT_GT(run.results.FilesScanned, 0u);
        for (const auto& f : run.finds()) {
            EXPECT_EQ(f.find.folder.rfind("X:\\", 0), 0u) << f.find.folder;
            EXPECT_EQ(f.find.folder.back(), '\\');
        }
        EXPECT_EQ(test::sha256File(image), before);
    }
}

}  // namespace
}  // namespace tallowin

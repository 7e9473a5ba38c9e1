// How a scan shares the clusters out among deleted FAT files whose chains are gone: which files
// keep their contiguous run, which are rebuilt around others, what each find's recoverability
// is, and that restores and previews read exactly that, whatever order they come in.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/fat/fat_claims.h"
#include "engine/fat/fat_deep_scan.h"
#include "engine/fat/fat_restore.h"
#include "engine/volume/data_plan.h"
#include "support/test_support.h"
#include "unit/fat_test_support.h"

namespace tallowin {
namespace {

using fattest::deleted;
using fattest::Entry;
using fattest::FatRun;
using fattest::join;
using fattest::MemoryFat;
using fattest::named;
using fattest::shortEntry;
using test::readFile;
using test::TempDir;

constexpr std::uint8_t kFile = 0x20;
constexpr std::uint8_t kDir = kFatAttrDirectory;

// A deleted file of `size` bytes from `cluster` on, with its long name.
std::vector<Entry> deletedFile(std::u16string_view name, std::string_view name11, std::uint32_t cluster, std::uint32_t size)
{
    return named(name, shortEntry(name11, kFile, cluster, size), true);
}

// The bytes of `clusters` of the image, in that order, cut to `size`.
std::vector<std::byte> bytesOf(MemoryFat& image, std::initializer_list<std::uint32_t> clusters, std::size_t size)
{
    std::vector<std::byte> out;
    for (const auto c : clusters) {
        const auto at = image.bytes().begin() + static_cast<std::ptrdiff_t>(image.clusterOffset(c));
        out.insert(out.end(), at, at + static_cast<std::ptrdiff_t>(image.clusterBytes()));
    }
    out.resize(size);
    return out;
}

// Two files written at once, so that their clusters interleave (cluster 2: a part 1; 3: b
// part 1; 4: a part 2; 5-6: b part 2; 7: c; 8-11: d; 12: b part 3), all four deleted; and a
// folder Old, deleted the way Windows deletes a folder: its own entry marked, the entries in it
// left as they were, every chain freed. FAT16, 512-byte clusters.
struct InterleavedVolume {
    MemoryFat image {MemoryFat::Layout {}};
    std::map<std::string, std::vector<std::byte>> content;

    InterleavedVolume()
    {
        // File data everywhere but in the folders' clusters, which a file system zeroes.
        image.fill(image.clusterOffset(2), 11 * image.clusterBytes(), 41);
        image.fill(image.clusterOffset(15), 8 * image.clusterBytes(), 43);
        image.putEntries(image.folderOffset(0),
                         join({deletedFile(u"a.dat", "A       DAT", 2, 1000), deletedFile(u"b.dat", "B       DAT", 3, 1900),
                               deletedFile(u"c.dat", "C       DAT", 7, 300), deletedFile(u"d.dat", "D       DAT", 8, 2048),
                               named(u"Old", shortEntry("OLD        ", kDir, 13, 0), true)}));
        image.folder(13, 0,
                     join({named(u"notes.dat", shortEntry("NOTES   DAT", kFile, 15, 400)),
                           named(u"Sub", shortEntry("SUB        ", kDir, 14, 0))}));
        image.folder(14, 13, named(u"plan.dat", shortEntry("PLAN    DAT", kFile, 16, 1200)));
        content["a.dat"] = bytesOf(image, {2, 4}, 1000);
        content["b.dat"] = bytesOf(image, {3, 5, 6, 12}, 1900);
        content["c.dat"] = bytesOf(image, {7}, 300);
        content["d.dat"] = bytesOf(image, {8, 9, 10, 11}, 2048);
        content["notes.dat"] = bytesOf(image, {15}, 400);
        content["plan.dat"] = bytesOf(image, {16, 17, 18}, 1200);
    }
};

TEST(FatClaims, InterleavedFilesAndAFolderDeletedByItsEntryComeBackExactInAnyOrder)
{
    InterleavedVolume v;
    FatRun run(v.image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    run.active = true;  // a recovery run of its own

    struct Expect {
        const char* name;
        const char* folder;
        Recoverability state;
    };
    const std::vector<Expect> table {
        {"a.dat", "X:\\", Recoverability::Rebuilt},         {"b.dat", "X:\\", Recoverability::Rebuilt},
        {"c.dat", "X:\\", Recoverability::Intact},          {"d.dat", "X:\\", Recoverability::Intact},
        {"notes.dat", "X:\\Old\\", Recoverability::Intact},  {"plan.dat", "X:\\Old\\Sub\\", Recoverability::Intact},
    };
    ASSERT_EQ(run.finds().size(), table.size());
    // The same bytes whichever file is restored first: forwards, then backwards.
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards ? "backwards" : "forwards");
        TempDir dir;
        auto order = table;
        if (backwards)
            std::reverse(order.begin(), order.end());
        for (const auto& e : order) {
            SCOPED_TRACE(e.name);
            const auto found = run.find(e.name, e.folder);
            ASSERT_TRUE(found);
            EXPECT_EQ(found->find.state, e.state);
            const auto r = run.restore(*found, dir.path());
            ASSERT_EQ(r.status, RestoreStatus::Restored) << r.detail;
            EXPECT_EQ(r.rebuilt, e.state == Recoverability::Rebuilt);
            EXPECT_EQ(readFile(r.target), v.content[e.name]);
        }
    }
}

TEST(FatClaims, TheDeepScanListsAndRestoresTheFilesOfTheDeletedFolder)
{
    InterleavedVolume v;
    FatRun run(v.image.bytes());
    ASSERT_TRUE(run.open());
    run.results.ClearResults();
    run.active = true;
    auto ctx = run.ctx();
    FATFind2(ctx, run.fat, Sender::AdvancedScan);

    // The root is no folder the deep scan finds; Old and Sub are, and nothing reaches them.
    EXPECT_EQ(run.finds().size(), 2u);
    TempDir dir;
    for (const auto& [name, folder] : {std::pair {"notes.dat", "X:\\Old\\"}, std::pair {"plan.dat", "X:\\Old\\Sub\\"}}) {
        SCOPED_TRACE(name);
        const auto found = run.find(name, folder);
        ASSERT_TRUE(found);
        run.active = true;
        const auto r = run.restore(*found, dir.path());
        ASSERT_EQ(r.status, RestoreStatus::Restored) << r.detail;
        EXPECT_EQ(readFile(r.target), v.content[name]);
    }
    // The root's deleted entries were met on the way, and settled as the directory scan does.
    const auto* a = settledFile(run.fat, 2, 1000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->state, Recoverability::Rebuilt);
}

// One deleted file among live and deleted neighbours: the table of what its reading becomes.
TEST(FatClaims, ContiguousRunsKeepTheirRouteOrGoAroundWhatIsTaken)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::uint32_t>> liveChains;  // live files, by their chains
        std::vector<std::pair<std::uint32_t, std::uint32_t>> otherDeleted;  // first cluster, size
        std::uint32_t first;
        std::uint32_t size;
        std::vector<std::uint32_t> expectedClusters;  // empty: not restored whole
        Recoverability state;
        std::uint64_t inUse;
    };
    const std::vector<Case> table {
        {"nothing in the way: the plain run", {}, {}, 20, 1500, {20, 21, 22}, Recoverability::Intact, 0},
        {"around a live file", {{22, 23}}, {}, 20, 1500, {20, 21, 24}, Recoverability::Rebuilt, 0},
        {"around another deleted file's start", {}, {{21, 100}}, 20, 1500, {20, 22, 23}, Recoverability::Rebuilt, 0},
        {"its start taken by a live file", {{20, 21, 22}}, {}, 20, 1500, {20, 21, 22}, Recoverability::Overwritten, 3},
        {"its start and more taken", {{19, 20}}, {}, 20, 1500, {20, 21, 22}, Recoverability::PartlyOverwritten, 1},
        {"its start shared with another deleted file", {}, {{20, 600}}, 20, 1500, {20, 21, 22},
         Recoverability::PartlyOverwritten, 1},
    };
    for (const auto& c : table) {
        SCOPED_TRACE(c.what);
        MemoryFat image({});
        image.fill(image.clusterOffset(2), 60 * image.clusterBytes(), 9);
        std::vector<Entry> root;
        std::uint32_t n = 0;
        for (const auto& chain : c.liveChains) {
            for (std::size_t i = 0; i < chain.size(); ++i)
                image.setFat(chain[i], i + 1 < chain.size() ? chain[i + 1] : 0xFFFF);
            root.push_back(shortEntry("LIVE" + std::to_string(n++) + "   BIN", kFile, chain.front(),
                                      static_cast<std::uint32_t>(chain.size() * 512)));
        }
        for (const auto& [first, size] : c.otherDeleted)
            root.push_back(deleted(shortEntry("OTHER" + std::to_string(n++) + "  BIN", kFile, first, size)));
        root.push_back(deleted(shortEntry("WANTED  BIN", kFile, c.first, c.size)));
        image.putEntries(image.folderOffset(0), root);
        FatRun run(image.bytes());
        ASSERT_TRUE(run.open());
        run.scan();
        run.active = true;
    run.active = true;  // a recovery run of its own
        const auto found = run.find("\u00F5ANTED.BIN");
        ASSERT_TRUE(found);
        EXPECT_EQ(found->find.state, c.state);
        EXPECT_EQ(found->find.clustersInUse, c.inUse);
        TempDir dir;
        const auto r = run.restore(*found, dir.path());
        ASSERT_EQ(r.status, RestoreStatus::Restored) << r.detail;
        std::vector<std::byte> expected;
        for (const auto cl : c.expectedClusters) {
            const auto at = image.bytes().begin() + static_cast<std::ptrdiff_t>(image.clusterOffset(cl));
            expected.insert(expected.end(), at, at + 512);
        }
        expected.resize(c.size);
        EXPECT_EQ(readFile(r.target), expected);
        EXPECT_EQ(r.rebuilt, c.state == Recoverability::Rebuilt);
        // The preview reads what the restore writes.
        const auto plan = planFatFind(run.volume.state, run.fat, found->find);
        EXPECT_EQ(readPlanBytes(run.volume, plan, c.size), expected);
    }
}

TEST(FatClaims, AChainLeftInTheFatByAFolderDeletedByItsEntryIsTheFilesOwn)
{
    MemoryFat image({});
    image.fill(image.clusterOffset(2), 60 * image.clusterBytes(), 5);
    image.putEntries(image.folderOffset(0), named(u"Gone", shortEntry("GONE       ", kDir, 40, 0), true));
    image.folder(40, 0, named(u"kept.bin", shortEntry("KEPT    BIN", kFile, 50, 1400)));
    image.chain({50, 53, 54});  // nobody freed it; it is fragmented
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.scan();
    run.active = true;  // a recovery run of its own
    const auto found = run.find("kept.bin", "X:\\Gone\\");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->find.state, Recoverability::Intact);
    TempDir dir;
    const auto r = run.restore(*found, dir.path());
    ASSERT_EQ(r.status, RestoreStatus::Restored) << r.detail;
    EXPECT_FALSE(r.rebuilt);
    EXPECT_EQ(readFile(r.target), bytesOf(image, {50, 53, 54}, 1400));
}

TEST(FatClaims, OverwrittenFindsCanBeLeftOutAndARebuiltFileShortOfClustersSaysSo)
{
    MemoryFat image({kFsFat16, 512, 1, 1, 2, 32, 512, 8192, 800});
    image.fill(image.clusterOffset(2), 60 * image.clusterBytes(), 3);
    image.chain({30, 31});
    const std::uint32_t lastCluster = (800 * 512 - static_cast<std::uint32_t>(image.clusterOffset(2))) / 512 + 1;
    image.chain({lastCluster - 1});
    image.putEntries(image.folderOffset(0),
                     {shortEntry("LIVE    BIN", kFile, 30, 1024), deleted(shortEntry("GONE    BIN", kFile, 30, 1000)),
                      deleted(shortEntry("TAIL    BIN", kFile, lastCluster - 2, 1500))});
    FatRun run(image.bytes());
    ASSERT_TRUE(run.open());
    run.results.HideOverwritten = true;
    run.scan();
    run.active = true;  // a recovery run of its own
    EXPECT_FALSE(run.find("\u00F5ONE.BIN"));
    const auto tail = run.find("\u00F5AIL.BIN");
    ASSERT_TRUE(tail);
    EXPECT_EQ(tail->find.state, Recoverability::Rebuilt);
    TempDir dir;
    const auto r = run.restore(*tail, dir.path());
    EXPECT_EQ(r.status, RestoreStatus::Incomplete);
    EXPECT_TRUE(r.rebuilt);
    // Two free clusters of the three it needs: the reading ends 476 bytes short.
    EXPECT_EQ(r.reason, RestoreReason::DataEnded);
    EXPECT_EQ(r.detail, "476");
}

}  // namespace
}  // namespace tallowin

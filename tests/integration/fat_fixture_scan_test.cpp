#include <gtest/gtest.h>

#include "engine/fat/fat_restore.h"
#include "integration/fat_reference.h"
#include "support/restore_text.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using test::TempDir;

// Gives every deleted short entry with size 0 in the data area a size of 1 byte and a first
// cluster, so that a scan, which skips empty files, lists them (and fls still takes them).
void giveDeletedEntriesASize(std::vector<std::byte>& image, std::uint64_t dataStart)
{
    for (std::uint64_t at = dataStart; at + 32 <= image.size(); at += 32) {
        const auto first = std::to_integer<unsigned>(image[at]);
        const auto attributes = std::to_integer<unsigned>(image[at + 11]);
        const bool empty = image[at + 28] == std::byte {0} && image[at + 29] == std::byte {0} &&
                           image[at + 30] == std::byte {0} && image[at + 31] == std::byte {0};
        if (first == kFatDeletedMark && attributes != kFatAttrLongName && (attributes & kFatAttrDirectory) == 0 && empty)
        {
            image[at + 26] = std::byte {0xE8};  // cluster 1000
            image[at + 27] = std::byte {0x03};
            image[at + 28] = std::byte {1};
        }
    }
}

TEST(FatFixtures, DeletedFolderIsFollowedOnAnUnmountedVolume)
{
    TempDir dir;
    const auto image = test::unpackFixture("fat_deleted_dir.raw.gz", dir.path());
    const auto before = test::sha256File(image);
    FatRun run(image);
    ASSERT_TRUE(run.open());
    ASSERT_EQ(run.volume.state.FsKind, kFsFat32);
    run.scan();
    // Both deleted folders come from raw entries alone: nothing is mounted.
    EXPECT_TRUE(run.listed("X:\\test\\"));
    EXPECT_TRUE(run.listed("X:\\test_2\\"));
    // Everything deleted on this volume is empty, and empty files are not listed.
    EXPECT_TRUE(run.finds().empty());
    // ".", "..", and the 14 deleted entries of test's first cluster; test_2's four; the root's two.
    EXPECT_EQ(run.results.FilesScanned, 16u + 4u + 2u);
    EXPECT_EQ(test::sha256File(image), before);

    if (!test::haveTool("fls"))
        GTEST_SKIP() << "fls (The Sleuth Kit) is not installed";
    // With sizes given to its entries, the scan lists exactly what fls finds in those folders.
    auto bytes = test::readFile(image);
    giveDeletedEntriesASize(bytes, ClusterToSector(run.volume.state, run.fat.geometry, 2) * 512);
    const auto sized = dir / "sized.raw";
    test::writeFile(sized, bytes);
    FatRun sizedRun(sized);
    ASSERT_TRUE(sizedRun.open());
    sizedRun.scan();
    const auto ours = fattest::findsAsPaths(sizedRun);
    EXPECT_EQ(ours, fattest::flsDeletedPaths(sized, false));
    EXPECT_EQ(ours.count("/test/_"), 9u);
    EXPECT_EQ(ours.count("/test_2/1.txt"), 1u);
}

TEST(FatFixtures, LoopingVolumeScansAndRestoresToAnEnd)
{
    TempDir dir;
    const auto image = test::unpackFixture("fat32_loop.raw.gz", dir.path());
    const auto before = test::sha256File(image);
    FatRun run(image);
    ASSERT_TRUE(run.open());
    run.scan();
    EXPECT_TRUE(run.listed("X:\\test_dir\\n40\\4\\"));
    EXPECT_TRUE(run.listed("X:\\test_dir\\n80\\"));
    if (test::haveTool("fls")) {
        // Every folder fls names is listed, except the link that n40\4 holds after its end mark:
        // a directory ends at its first entry that starts with 0.
        const auto ours = fattest::foldedDirList(run);
        for (const auto& folder : fattest::flsFolders(image)) {
            const auto text = encodeUtf8(folder);
            if (text.find("$orphanfiles") == std::string::npos && text.find("\\n40\\4\\t1\\") == std::string::npos) {
                EXPECT_TRUE(ours.contains(folder)) << text;
            }
        }
        EXPECT_EQ(fattest::findsAsPaths(run), fattest::flsDeletedPaths(image));
    }
    // A restore from every cluster a folder or file starts at, with sizes that take both routes.
    const auto saveDir = dir / "out";
    std::filesystem::create_directory(saveDir);
    run.active = true;
    for (std::uint32_t cluster = 2; cluster < 200; ++cluster) {
        for (const std::uint64_t size : {700u, 5000u}) {
            Find find;
            find.name = "c" + std::to_string(cluster) + ".bin";
            find.folder = "X:\\";
            find.locator = cluster;
            find.size = size;
            const auto r = run.restore({find.name, find}, saveDir, cluster);
            EXPECT_TRUE(r.status == RestoreStatus::Restored || r.status == RestoreStatus::Incomplete) << test::describe(r);
            if (r.status == RestoreStatus::Incomplete) {
                EXPECT_EQ(r.reason, RestoreReason::DataEnded) << test::describe(r);
            }
        }
    }
    EXPECT_EQ(test::sha256File(image), before);
}

TEST(FatFixtures, SmallFat16AndFat12VolumesScanWhole)
{
    for (const char* name : {"fat16.raw.gz", "fat12.raw.gz"}) {
        SCOPED_TRACE(name);
        TempDir dir;
        const auto image = test::unpackFixture(name, dir.path());
        FatRun run(image);
        ASSERT_TRUE(run.open());
        EXPECT_EQ(run.volume.state.FsKind, kFsFat16);
        run.scan();
        // 512 folders in the root, each holding one file.
        EXPECT_EQ(run.fat.DirList.size(), 513u);
        if (test::haveTool("fls")) {
            auto expected = fattest::flsFolders(image);
            std::erase_if(expected, [](const std::u32string& f) { return encodeUtf8(f).find("$orphanfiles") != std::string::npos; });
            expected.insert(foldCase("X:\\"));
            EXPECT_EQ(fattest::foldedDirList(run), expected);
            EXPECT_EQ(fattest::findsAsPaths(run), fattest::flsDeletedPaths(image));
        }
    }
}

}  // namespace
}  // namespace tallowin

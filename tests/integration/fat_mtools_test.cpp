/*
 * Builds a FAT16 and a FAT32 image with mkfs.fat and mtools, writes files with short, long and
 * non-ASCII names, then deletes some, including a whole folder tree. The scan's finds must match
 * an expected set, and fls when present. The same image read through a drive table must give the
 * same finds and folders, and restores must match the host files byte for byte. The image is
 * hashed after the tools run and again at the end, so the scan and restores must leave it
 * untouched.
 */
#include <gtest/gtest.h>


#include "engine/fat/fat_restore.h"
#include "integration/fat_reference.h"
#include "support/restore_text.h"
#include "integration/mtools_volume.h"
#include "platform/drive_table.h"
#include "scan/volume_files.h"

namespace tallowin {
namespace {

using fattest::FatRun;
using fattest::MtoolsVolume;
using test::TempDir;

TEST(FatMtools, DeletedFilesAreFoundNamedAndRestoredByteForByte)
{
    // A tool found neither by name nor under /usr/sbin skips the whole test.
    for (const char* tool : {"mkfs.fat", "mcopy", "mdel", "mdeltree", "mren", "mmd"})
        if (!test::haveTool(tool) && !test::haveTool(std::string("/usr/sbin/") + tool))
            GTEST_SKIP() << tool << " is not installed";

    struct Kind {
        const char* what;
        const char* mkfs;
        int kib;
        std::uint8_t fsKind;
    };
    for (const auto& kind : {Kind {"FAT16", "-F 16", 20480, kFsFat16}, Kind {"FAT32", "-F 32 -s 1", 40960, kFsFat32}}) {
        SCOPED_TRACE(kind.what);
        TempDir dir;
        MtoolsVolume v(dir, kind.mkfs, kind.kib);
        // Two deleted entries of one name in one folder: the first is renamed out of the way
        // while the second is written and deleted, then renamed back and deleted too.
        v.tool("mmd", "Two");
        const auto firstNotes = v.put("Two/Notes.txt", 700, 1);
        v.put("Two/PAD.BIN", 10, 2);
        v.tool("mren", "Two/Notes.txt", "Two/Zz.txt");
        const auto secondNotes = v.put("Two/Notes.txt", 900, 3);
        const auto report = v.put("REPORT.DOC", 3000, 4);
        const auto photo = v.put("Holiday photo from the summer of 2025.jpg", 200000, 5);
        v.put("Übersicht März.txt", 1500, 6);
        v.put("日本語のメモ.txt", 1600, 7);
        v.put("Keep.txt", 100, 8);
        v.tool("mmd", "Projects");
        v.tool("mmd", "Projects/Sub");
        v.put("Projects/Plan.doc", 5000, 9);
        v.put("Projects/Sub/Deep.doc", 6000, 10);

        v.tool("mdel", "Two/Notes.txt");
        v.tool("mren", "Two/Zz.txt", "Two/Notes.txt");
        v.tool("mdel", "Two/Notes.txt");
        v.tool("mdel", "REPORT.DOC");
        v.tool("mdel", "Holiday photo from the summer of 2025.jpg");
        v.tool("mdel", "Übersicht März.txt");
        v.tool("mdel", "日本語のメモ.txt");
        // The whole Projects tree is deleted, yet both files in it are expected under their old
        // paths, so the scan must follow deleted folders.
        v.tool("mdeltree", "Projects");
        ASSERT_TRUE(v.ok());
        const auto before = test::sha256File(v.image());

        FatRun run(v.image());
        ASSERT_TRUE(run.open());
        ASSERT_EQ(run.volume.state.FsKind, kind.fsKind);
        run.scan();

        // REPORT.DOC fits the 8.3 form and has no long-name entry, so its first letter is lost and
        // these paths show it as "_"; every other name keeps its whole name.
        const std::multiset<std::string> expected {
            "/_EPORT.DOC", "/Holiday photo from the summer of 2025.jpg", "/Übersicht März.txt", "/日本語のメモ.txt",
            "/Two/Notes.txt", "/Two/Notes.txt", "/Projects/Plan.doc", "/Projects/Sub/Deep.doc"};
        const auto ours = fattest::findsAsPaths(run);
        EXPECT_EQ(ours, expected);
        if (test::haveTool("fls")) {
            EXPECT_EQ(ours, fattest::flsDeletedPaths(v.image()));
        }
        // The name lookup gives the lost first character as U+00F5, where the path form above uses
        // "_".
        EXPECT_TRUE(run.find("\u00F5EPORT.DOC", "X:\\"));
        // The two deleted Notes.txt are kept apart under the keys "Notes.txt" and "Notes.txt(1)".
        EXPECT_TRUE(run.results.lookup("TXT", "Notes.txt"));
        EXPECT_TRUE(run.results.lookup("TXT", "Notes.txt(1)"));
        EXPECT_TRUE(run.listed("X:\\Projects\\Sub\\"));

        // The same volume seen through a mount: the listing adds its live folders first, and the
        // raw walk finds the same files, every folder once.
        platform::DriveTable drives;
        ASSERT_TRUE(drives.add("X:", v.image(), v.extract()));
        MountedVolumeFiles mounted(drives);
        FatRun viaMount(v.image());
        viaMount.files = &mounted;
        ASSERT_TRUE(viaMount.open());
        {
            auto listingOnly = viaMount.ctx();
            // DirList is reset to the root alone, so one ScanDir shows what the mounted listing
            // adds: only the live folder Two, since Projects is deleted.
            viaMount.fat.DirList = {"X:\\"};
            ScanDir(listingOnly, viaMount.fat, "X:\\");
            EXPECT_EQ(viaMount.fat.DirList, (std::vector<std::string> {"X:\\", "X:\\Two\\"}));
        }
        // The full scan through the mount must equal the raw one in finds and folders, and equal
        // sizes mean no folder is listed twice.
        viaMount.scan();
        EXPECT_EQ(fattest::findsAsPaths(viaMount), ours);
        EXPECT_EQ(fattest::foldedDirList(viaMount), fattest::foldedDirList(run));
        EXPECT_EQ(viaMount.fat.DirList.size(), run.fat.DirList.size());

        // Restore: contiguous deleted files come back byte for byte.
        const auto saveDir = dir / "restored";
        std::filesystem::create_directory(saveDir);
        run.active = true;
        std::size_t row = 0;
        for (const auto& [name, source] : {std::pair {std::string("Holiday photo from the summer of 2025.jpg"), photo},
                                           std::pair {std::string("\u00F5EPORT.DOC"), report}}) {
            const auto f = run.find(name);
            ASSERT_TRUE(f) << name;
            EXPECT_EQ(f->find.size, std::filesystem::file_size(source));
            // row grows with each restore, so every restore gets its own value as the third
            // argument.
            const auto result = run.restore(*f, saveDir, row++);
            ASSERT_EQ(result.status, RestoreStatus::Restored) << test::describe(result);
            EXPECT_EQ(result.target.filename(), name);
            EXPECT_EQ(test::sha256File(result.target), test::sha256File(source));
        }
        std::multiset<std::string> notes;
        for (const auto* key : {"Notes.txt", "Notes.txt(1)"}) {
            const auto* index = run.results.lookup("TXT", key);
            ASSERT_TRUE(index) << key;
            const auto result = run.restore({key, run.results.find(*index)}, saveDir, row++);
            ASSERT_EQ(result.status, RestoreStatus::Restored) << test::describe(result);
            notes.insert(test::sha256File(result.target));
        }
        // Compared as a multiset, since the test does not fix which key belongs to which original.
        EXPECT_EQ(notes, (std::multiset<std::string> {test::sha256File(firstNotes), test::sha256File(secondNotes)}));
        EXPECT_EQ(test::sha256File(v.image()), before);
    }
}

}  // namespace
}  // namespace tallowin

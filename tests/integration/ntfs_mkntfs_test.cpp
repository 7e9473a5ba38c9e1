// A small NTFS volume made by mkntfs and written through the ntfs-3g driver: the scan finds
// what was deleted, in the right folders, and the restore gives the files back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>

#include "engine/ntfs/mft_scan.h"
#include "engine/ntfs/ntfs_geometry.h"
#include "engine/ntfs/ntfs_restore.h"
#include "platform/raw_volume.h"
#include "support/restore_text.h"
#include "support/test_support.h"
#include "unit/ntfs_test_volume.h"

namespace tallowin {
namespace {

using test::randomBytes;
using test::Unmount;

TEST(NtfsMkntfs, DeletedFilesAreFoundAndRestored)
{
    // Skips rather than fails when the machine cannot build the volume; a mount that fails through
    // FUSE is also a skip, not a failure.
    if (!test::isRoot() || !test::haveTool("mkntfs") || !test::haveTool("ntfs-3g"))
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    test::TempDir dir;
    const auto image = dir / "ntfs.img";
    const auto mountPoint = dir / "mnt";
    std::filesystem::create_directory(mountPoint);
    ASSERT_EQ(test::run("truncate -s 16M " + test::quote(image) + " && mkntfs -F -f -q " + test::quote(image)).status, 0);
    // `mounted` is set only once ntfs-3g has succeeded and is cleared after the explicit umount
    // below, so the guard covers only the stretch in which the image is mounted.
    Unmount guard {mountPoint};
    if (test::run("ntfs-3g " + test::quote(image) + " " + test::quote(mountPoint)).status != 0)
        GTEST_SKIP() << "cannot mount through FUSE here";
    guard.mounted = true;

    // One file put on the volume: `folder` is the path the scan must report for it, and `deleted`
    // chooses whether it is removed before the scan.
    struct Planted {
        std::string folder;    // as the scan reports it
        std::string relative;  // below the mount point
        std::vector<std::byte> content;
        bool deleted;
    };
    // The sizes span a 100-byte file small enough to sit inside its record, files of a few
    // clusters and one of 300000 bytes over many clusters; the last name checks that non-ASCII
    // names come back intact.
    const std::vector<Planted> files = {
        {"X:\\", "a.txt", randomBytes(100, 1), true},                        // resident
        {"X:\\", "photo.jpg", randomBytes(9000, 2), true},
        {"X:\\docs\\2016\\", "docs/2016/report.doc", randomBytes(20000, 3), true},
        {"X:\\docs\\2016\\", "docs/2016/keep.txt", randomBytes(50, 4), false},
        {"X:\\docs\\", "docs/big.bin", randomBytes(300000, 5), true},
        {"X:\\docs\\old\\", "docs/old/note.txt", randomBytes(700, 6), true},  // its folder goes too
        {"X:\\", "Grüße €.txt", randomBytes(3000, 7), true},
    };
    std::filesystem::create_directories(mountPoint / "docs/2016");
    std::filesystem::create_directories(mountPoint / "docs/old");
    for (const auto& f : files)
        test::writeFile(mountPoint / f.relative, f.content);
    for (const auto& f : files)
        if (f.deleted)
            std::filesystem::remove(mountPoint / f.relative);
    // The folder goes after its file, so note.txt's parent is itself deleted, yet the scan must
    // still report X:\docs\old\.
    std::filesystem::remove(mountPoint / "docs/old");
    // The umount must succeed so that ntfs-3g has written everything; the hash taken after it lets
    // the last check prove the scan and restores wrote nothing to the image.
    ASSERT_EQ(test::run("umount " + test::quote(mountPoint)).status, 0);
    guard.mounted = false;
    const auto hashBefore = test::sha256File(image);

    // The harness over empty bytes supplies only the engine state, results and flags; the volume
    // read is the separate VolumeAccess on the image file.
    test::NtfsHarness h(std::make_shared<test::VolumeBytes>());
    VolumeAccess volume([&](std::string_view) { return platform::openRawVolume(image); }, [](std::string_view) { return true; });
    ASSERT_EQ(volume.GetFileSystem("X:"), kFsNtfs);
    ASSERT_TRUE(ReadNTFSGeometry(volume, h.ntfs, dir / "Quenwood.ini"));
    ASSERT_TRUE(LocateMFT(volume, h.ntfs));
    ScanContext ctx {volume, h.results, h.ScanActive, h.pump, h.progress, h.files};
    NTFSFind1(ctx, h.ntfs, Sender::QuickScan);

    // Keyed by file name, which works because every planted name differs; keep.txt must be absent.
    std::map<std::string, Find> found;
    for (const auto& [name, value] : test::allFinds(h.results))
        found.emplace(name, value);
    std::size_t deleted = 0;
    for (const auto& f : files) {
        const auto name = std::filesystem::path(f.relative).filename().string();
        if (!f.deleted) {
            EXPECT_FALSE(found.contains(name)) << name;
            continue;
        }
        ++deleted;
        ASSERT_TRUE(found.contains(name)) << name;
        EXPECT_EQ(found[name].folder, f.folder) << name;
        EXPECT_EQ(found[name].size, f.content.size()) << name;
    }
    EXPECT_EQ(found.size(), deleted);

    // The Sleuth Kit lists the same deleted files in the same folders.
    std::map<std::string, std::string> fls;
    std::istringstream in(test::run("fls -r -d -p " + test::quote(image)).out);
    std::string line;
    // Keeps only deleted entries of $DATA (attribute type 128); a line such as "r/r *
    // 64-128-2:\tdocs/2016/report.doc" gives fls["64"] = "X:\docs\2016\report.doc".
    const std::regex entry(R"(^[-r]/r \* (\d+)-128-\d+:\t(.*)$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, entry)) {
            auto path = "X:\\" + m[2].str();
            std::replace(path.begin(), path.end(), '/', '\\');
            fls[m[1].str()] = path;
        }
    }
    std::map<std::string, std::string> ours;
    for (const auto& [name, f] : found)
        ours[std::to_string(f.locator / h.ntfs.MFTRecordSize)] = f.folder + name;
    EXPECT_EQ(ours, fls);

    // Every find comes back byte for byte.
    const auto saveDir = dir / "restored";
    std::filesystem::create_directory(saveDir);
    for (const auto& f : files) {
        if (!f.deleted)
            continue;
        const auto name = std::filesystem::path(f.relative).filename().string();
        ReadContext reader {volume, h.ScanActive, h.pump};
        // The target must be saveDir plus the bare name, so a restore into an empty folder renames
        // nothing.
        const auto r = test::restoreInto(reader, h.ntfs, {name, found[name]}, saveDir);
        ASSERT_EQ(r.status, RestoreStatus::Restored) << name << ": " << test::describe(r);
        EXPECT_EQ(r.target, saveDir / name);
        EXPECT_EQ(test::readFile(r.target), f.content) << name;
    }
    EXPECT_EQ(test::sha256File(image), hashBefore);
}

}  // namespace
}  // namespace tallowin

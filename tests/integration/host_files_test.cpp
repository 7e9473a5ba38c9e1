// What the program takes from the host's files on Linux, on real files: plain files opened
// without following links, the folder a save would land in told apart from the scanned source
// by device numbers, renames that never replace, and the identity of a source.
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/new_file.h"
#include "platform/raw_volume.h"
#include "platform/system.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;
using test::TempDir;

TEST(HostFiles, OnlyPlainFilesOpenAndNoLinkIsFollowedOnTheWay)
{
    TempDir dir;
    test::writeFile(dir / "outside" / "secret.key", test::randomBytes(64, 1));
    std::filesystem::create_directories(dir / "root" / "bin");
    test::writeFile(dir / "root" / "bin" / "plain.txt", test::randomBytes(100, 2));
    std::filesystem::create_symlink(dir / "outside" / "secret.key", dir / "root" / "bin" / "link.jpg");
    std::filesystem::create_directory_symlink(dir / "outside", dir / "root" / "linked-folder");
    ASSERT_EQ(::mkfifo((dir / "root" / "bin" / "pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "root" / "bin" / "folder.txt");

    const auto root = dir / "root";
    const auto plain = platform::openRegularFile(root, "bin/plain.txt");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->size(), 100u);
    std::vector<std::byte> bytes(200);
    EXPECT_EQ(plain->read(bytes), 100u);
    bytes.resize(100);
    EXPECT_EQ(bytes, test::randomBytes(100, 2));

    // None of these opens, and the pipe's open does not wait for a writer.
    for (const char* relative : {"bin/link.jpg", "linked-folder/secret.key", "bin/pipe.txt", "bin/folder.txt",
                                 "bin/missing.txt", "bin/../bin/plain.txt", ""})
        EXPECT_FALSE(platform::openRegularFile(root, relative)) << relative;

    const auto listing = platform::listHostDirectory(root / "bin");
    ASSERT_TRUE(listing);
    std::map<std::string, std::pair<bool, bool>> kinds;
    for (const auto& e : *listing)
        kinds[e.name] = {e.isRegular, e.isDirectory};
    EXPECT_EQ(kinds["plain.txt"], std::make_pair(true, false));
    EXPECT_EQ(kinds["link.jpg"], std::make_pair(false, false));
    EXPECT_EQ(kinds["pipe.txt"], std::make_pair(false, false));
    EXPECT_EQ(kinds["folder.txt"], std::make_pair(false, true));
}

TEST(HostFiles, RenamesNeverReplace)
{
    TempDir dir;
    test::writeFile(dir / "a", test::randomBytes(10, 1));
    test::writeFile(dir / "b", test::randomBytes(10, 2));
    int error = 0;
    EXPECT_FALSE(platform::renameNoReplace(dir / "a", dir / "b", error));
    EXPECT_EQ(error, EEXIST);
    EXPECT_EQ(test::readFile(dir / "b"), test::randomBytes(10, 2));
    EXPECT_TRUE(platform::renameNoReplace(dir / "a", dir / "c", error));
    EXPECT_EQ(test::readFile(dir / "c"), test::randomBytes(10, 1));
    EXPECT_FALSE(std::filesystem::exists(dir / "a"));
}

TEST(HostFiles, ASourceIsKnownByItsDeviceAndFileNumbers)
{
    TempDir dir;
    test::writeFile(dir / "volume.img", test::randomBytes(4096, 1));
    const auto volume = platform::openRawVolume(dir / "volume.img");
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->identity(), platform::identifySource(dir / "volume.img"));
    // The same path now names another file: the identities differ.
    test::writeFile(dir / "other.img", test::randomBytes(4096, 1));
    std::filesystem::rename(dir / "other.img", dir / "volume.img");
    EXPECT_NE(volume->identity(), platform::identifySource(dir / "volume.img"));
    std::filesystem::remove(dir / "volume.img");
    EXPECT_FALSE(platform::identifySource(dir / "volume.img"));
}

// A save folder is on the scanned source when it lies below a mount of that very source: told
// by device numbers, through a link to the folder too, for a folder not made yet, and never for
// another volume mounted from a file whose path text merely looks alike.
TEST(HostFiles, ASaveFolderOnAMountOfTheScannedSourceIsTold)
{
    if (!test::isRoot() || !test::haveTool("mkntfs") || !test::haveTool("ntfs-3g"))
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    TempDir dir;
    const auto image = dir / "scanned.img";
    const auto other = dir / "other.img";
    for (const auto& img : {image, other})
        ASSERT_EQ(test::run("truncate -s 16M " + quote(img) + " && mkntfs -q -F -f " + quote(img)).status, 0);
    const auto mount = dir / "mnt";
    const auto otherMount = dir / "other-mnt";
    std::filesystem::create_directories(mount);
    std::filesystem::create_directories(otherMount);
    test::Unmount first {mount};
    test::Unmount second {otherMount};
    if (test::run("ntfs-3g " + quote(image) + " " + quote(mount)).status != 0)
        GTEST_SKIP() << "cannot mount through FUSE here";
    first.mounted = true;
    ASSERT_EQ(test::run("ntfs-3g " + quote(other) + " " + quote(otherMount)).status, 0);
    second.mounted = true;
    std::filesystem::create_directories(mount / "saved");
    std::filesystem::create_directory_symlink(mount / "saved", dir / "shortcut");

    EXPECT_TRUE(platform::folderIsOnSource(mount / "saved", image));
    EXPECT_TRUE(platform::folderIsOnSource(mount / "not" / "made" / "yet", image));
    EXPECT_TRUE(platform::folderIsOnSource(dir / "shortcut" / "deeper", image));
    EXPECT_FALSE(platform::folderIsOnSource(otherMount / "saved", image));
    EXPECT_FALSE(platform::folderIsOnSource(dir / "elsewhere", image));
    EXPECT_TRUE(platform::folderIsOnSource(otherMount, other));

    // A file system of another kind whose mount-table source text is the image's path is not
    // a mount of the image.
    const auto fake = dir / "fake-mnt";
    std::filesystem::create_directories(fake);
    test::Unmount third {fake};
    ASSERT_EQ(test::run("mount -t tmpfs " + quote(image) + " " + quote(fake)).status, 0);
    third.mounted = true;
    EXPECT_FALSE(platform::folderIsOnSource(fake / "saved", image));
}

}  // namespace
}  // namespace tallowin

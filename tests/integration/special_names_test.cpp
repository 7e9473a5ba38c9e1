// Deleted files whose names hold the characters a key-and-value text would cut at ("=", "#",
// ":"): each is listed under its full name and restored byte for byte, through the command
// line, on a FAT volume made by mkfs.fat and mtools and an NTFS volume written by ntfs-3g.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "integration/mtools_volume.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;

struct Named {
    std::string name;
    bool ntfsQuick;  // the NTFS quick scan lists names with an extension only
};

// "x#1#2.Doc" is in mixed case so that FAT keeps it in a long name: a name that fits 8.3 alone
// loses its first letter when it is deleted, as every deleted short name does.
const std::vector<Named> kNames {
    {"a=b.zip", true}, {"key=value", false}, {"C# notes.txt", true}, {"x#1#2.Doc", true},
    {"=.txt", true},   {"a=b=c.qqq", true},  {"R#report.doc", true}, {"colon; and # both=.pdf", true},
};

std::vector<std::byte> contentOf(std::size_t i) { return test::randomBytes(3000 + 1000 * i, static_cast<std::uint32_t>(40 + i)); }

// Scans the image through the command line and checks that the names listed are exactly
// `expected`, each once; then recovers them and compares every file with its original.
void expectListedAndRestored(const test::TempDir& dir, const std::filesystem::path& image, const std::string& options,
                             const std::set<std::string>& expected)
{
    const auto before = test::sha256File(image);
    const auto env = "XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME=" + quote(dir / "cache") + " ";
    const auto scan = test::run(env + quote(TALLOWIN_CLI) + " --no-auto-drives scan --json " + options + " " + quote(image));
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::multiset<std::string> listed;
    for (const auto& f : nlohmann::json::parse(scan.out))
        if (f["path"] == "/")
            listed.insert(f["name"].get<std::string>());
    EXPECT_EQ(listed, std::multiset<std::string>(expected.begin(), expected.end()));

    const auto saveDir = dir / ("restored" + std::to_string(expected.size()) + options);
    const auto recover = test::run(env + quote(TALLOWIN_CLI) + " --no-auto-drives recover " + options + " --to " +
                                   quote(saveDir) + " " + quote(image));
    ASSERT_EQ(recover.status, 0) << recover.err;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (!expected.contains(kNames[i].name))
            continue;
        const auto file = saveDir / kNames[i].name;
        ASSERT_TRUE(std::filesystem::exists(file)) << kNames[i].name;
        EXPECT_EQ(test::readFile(file), contentOf(i)) << kNames[i].name;
    }
    EXPECT_EQ(test::sha256File(image), before) << "the scanned volume changed";
}

TEST(SpecialNames, FatFindsKeepTheirWholeNames)
{
    if (!test::haveTool("mkfs.fat") && !test::haveTool("/sbin/mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat is missing";
    test::TempDir dir;
    fattest::MtoolsVolume volume(dir, "-F 32", 40 * 1024);
    std::set<std::string> all;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        test::writeFile(dir / ("source-" + std::to_string(i)), contentOf(i));
        ASSERT_EQ(test::run("MTOOLS_SKIP_CHECK=1 mcopy -i " + quote(volume.image()) + " " +
                            quote(dir / ("source-" + std::to_string(i))) + " " + quote("::/" + kNames[i].name)).status,
                  0);
        all.insert(kNames[i].name);
    }
    for (const auto& n : kNames)
        volume.tool("mdel", "/" + n.name);
    ASSERT_TRUE(volume.ok());
    expectListedAndRestored(dir, volume.image(), "", all);
}

TEST(SpecialNames, NtfsFindsKeepTheirWholeNames)
{
    if (!test::isRoot() || !test::haveTool("mkntfs") || !test::haveTool("ntfs-3g"))
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    test::TempDir dir;
    const auto image = dir / "ntfs.img";
    const auto mountPoint = dir / "mnt";
    std::filesystem::create_directory(mountPoint);
    ASSERT_EQ(test::run("truncate -s 16M " + quote(image) + " && mkntfs -F -f -q " + quote(image)).status, 0);
    test::Unmount guard {mountPoint};
    if (test::run("ntfs-3g " + quote(image) + " " + quote(mountPoint)).status != 0)
        GTEST_SKIP() << "cannot mount through FUSE here";
    guard.mounted = true;
    for (std::size_t i = 0; i < kNames.size(); ++i)
        test::writeFile(mountPoint / kNames[i].name, contentOf(i));
    for (const auto& n : kNames)
        std::filesystem::remove(mountPoint / n.name);
    ASSERT_EQ(test::run("umount " + quote(mountPoint)).status, 0);
    guard.mounted = false;

    std::set<std::string> quick, all;
    for (const auto& n : kNames) {
        all.insert(n.name);
        if (n.ntfsQuick)
            quick.insert(n.name);
    }
    expectListedAndRestored(dir, image, "", quick);
    // The deep scan keeps names without an extension too.
    expectListedAndRestored(dir, image, "--deep", all);
}

}  // namespace
}  // namespace tallowin

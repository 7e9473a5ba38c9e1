// Recoveries that keep folders and times, on volumes made by the real tools: a deleted tree of
// files comes back as the same tree inside the save folder, every name made safe, nothing
// replaced when run twice, and each file with its original's modification time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/stat.h>

#include "engine/volume/restore_target.h"
#include "integration/ntfs_made_volume.h"
#include "platform/host_path.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;

std::int64_t mtimeNs(const std::filesystem::path& file)
{
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::string relativeText(const std::filesystem::path& file, const std::filesystem::path& base)
{
    const auto text = file.lexically_relative(base).generic_u8string();
    return std::string(text.begin(), text.end());
}

// Every recovered file below `out` (the reports aside) by its path relative to `out`; the
// recovery makes no links (`link` is one the test put there itself).
std::map<std::string, std::filesystem::path> recoveredFiles(const std::filesystem::path& out,
                                                            const std::filesystem::path& link = {})
{
    std::map<std::string, std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
        EXPECT_TRUE(!e.is_symlink() || e.path() == link) << e.path();
        if (e.is_regular_file() && !test::isReportFile(e.path()))
            files.emplace(relativeText(e.path(), out), e.path());
    }
    return files;
}

// "a/b/c.txt" as the recovery writes it: each name made safe.
std::string safePath(const std::string& path)
{
    std::string out;
    std::size_t at = 0;
    while (at <= path.size()) {
        auto end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        out += (out.empty() ? "" : "/") + safeFileName(path.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// "a/b(1).txt" for "a/b.txt" and "a/(1)b" for "a/b": where a second run puts a file.
std::string secondName(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto start = slash == std::string::npos ? 0 : slash + 1;
    const auto dot = path.find('.', start);
    return dot == std::string::npos ? path.substr(0, start) + "(1)" + path.substr(start)
                                    : path.substr(0, dot) + "(1)" + path.substr(dot);
}

// The written_as column of every row of the run's JSON-lines report.
std::set<std::string> reportedPaths(const std::filesystem::path& out)
{
    std::set<std::string> paths;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        if (e.path().extension() != ".jsonl")
            continue;
        std::ifstream in(e.path());
        for (std::string line; std::getline(in, line);)
            paths.insert(nlohmann::json::parse(line)["written_as"].get<std::string>());
    }
    return paths;
}

struct Original {
    std::string path;  // below the volume's root, "/" between names
    std::vector<std::byte> bytes;
    std::int64_t mtimeNs = 0;
};

// Runs `recover --keep-folders` twice into one save folder and checks what the tree must hold:
// every original under its safe path with its bytes, then again under "(1)" with the first
// run's files untouched, and each file's modification time within `slackNs` of the original's.
void recoverTwiceAndCheck(const std::string& env, const std::filesystem::path& source, const std::filesystem::path& out,
                          const std::vector<Original>& originals, std::int64_t slackNs)
{
    const auto hash = test::sha256File(source);
    const auto command = env + quote(TALLOWIN_CLI) + " --no-auto-drives recover --keep-folders --to " + quote(out) + " "
                         + quote(source);
    const auto first = test::run(command);
    ASSERT_EQ(first.status, 0) << first.err << first.out;
    auto files = recoveredFiles(out);
    EXPECT_EQ(files.size(), originals.size()) << first.out;
    std::set<std::string> expected;
    for (const auto& o : originals) {
        const auto want = safePath(o.path);
        expected.insert(want);
        const auto hit = files.find(want);
        ASSERT_NE(hit, files.end()) << "not written as " << want;
        EXPECT_EQ(test::readFile(hit->second), o.bytes) << want;
        EXPECT_LE(std::abs(mtimeNs(hit->second) - o.mtimeNs), slackNs) << want;
    }
    EXPECT_EQ(reportedPaths(out), expected) << "the report names each file with its folders";

    const auto second = test::run(command);
    ASSERT_EQ(second.status, 0) << second.err << second.out;
    files = recoveredFiles(out);
    EXPECT_EQ(files.size(), 2 * originals.size());
    for (const auto& o : originals) {
        const auto want = safePath(o.path);
        EXPECT_EQ(test::readFile(out / platform::pathFromUtf8(want)), o.bytes) << "the first run's " << want;
        const auto again = files.find(secondName(want));
        ASSERT_NE(again, files.end()) << "the second run's " << secondName(want);
        EXPECT_EQ(test::readFile(again->second), o.bytes) << secondName(want);
        EXPECT_LE(std::abs(mtimeNs(again->second) - o.mtimeNs), slackNs) << secondName(want);
    }
    EXPECT_EQ(test::sha256File(source), hash) << "the recovery changed the volume";
}

// Twenty folders one inside the next, each named in a way FAT keeps as a long name.
std::string deepFolder()
{
    std::string path;
    for (int level = 1; level <= 20; ++level)
        path += (level < 10 ? "Level 0" : "Level ") + std::to_string(level) + "/";
    return path;
}

TEST(KeepFolders, ADeletedFat32TreeComesBackAsTheSameTreeWithItsTimes)
{
    for (const char* tool : {"mkfs.fat", "mcopy", "mmd", "mdeltree"})
        if (!test::haveTool(tool))
            GTEST_SKIP() << tool << " is not installed";
    test::TempDir dir;
    const auto image = dir / "fat32.img";
    // FAT keeps the writer's wall-clock time: mtools and the recovery both read it in this zone,
    // one with daylight saving, so that a time read as UTC would be off by one or two hours.
    const std::string zone = "TZ=Europe/Berlin ";
    const std::string mtools = zone + "MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 LANG=C.UTF-8 ";
    auto sh = [&](const std::string& command) {
        const auto r = test::run(mtools + command);
        ASSERT_EQ(r.status, 0) << command << "\n" << r.err;
    };
    // Clusters of 4 KiB keep every folder, long names and all, in one cluster: a deleted folder's
    // chain is gone, and only its first cluster is sure to be its own.
    sh("PATH=\"$PATH:/sbin:/usr/sbin\" mkfs.fat -C -F 32 -s 8 " + quote(image) + " 307200 >/dev/null");
    // Every name here is one FAT keeps as a long name (a deleted short name loses its first
    // character).
    std::vector<std::string> folders = {"Old stuff", "Old stuff/Фото 2019", "Old stuff/Folder A", "Old stuff/Folder B",
                                        "Old stuff/Deep tree"};
    const std::string deep = "Old stuff/Deep tree/" + deepFolder();
    for (std::size_t at = deep.find('/', 20); at != std::string::npos; at = deep.find('/', at + 1))
        folders.push_back(deep.substr(0, at));
    for (const auto& f : folders)
        sh("mmd -i " + quote(image) + " " + quote("::/" + f));
    const std::vector<std::string> paths = {
        "root file.txt",
        "Old stuff/Report, final [v2]; #1 & more=+.doc",
        "Old stuff/Фото 2019/Ünïcödé ☃ 日本語.txt",
        "Old stuff/" + std::string(200, 'n') + ".txt",
        "Old stuff/Folder A/Same name.txt",
        "Old stuff/Folder B/Same name.txt",
        deep + "deepest file.bin",
    };
    // Winter and summer times, on even seconds as FAT keeps them.
    const std::int64_t seconds[] = {1547547630, 1625400000, 1300000000, 1600000000, 1400000000, 1500000002, 1262304000};
    std::vector<Original> originals;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto host = dir / ("host-" + std::to_string(i));
        const auto bytes = test::randomBytes(3000 + 977 * i, static_cast<std::uint32_t>(i + 1));
        test::writeFile(host, bytes);
        ASSERT_EQ(test::run("touch -d @" + std::to_string(seconds[i]) + " " + quote(host)).status, 0);
        sh("mcopy -m -i " + quote(image) + " " + quote(host) + " " + quote("::/" + paths[i]));
        originals.push_back({paths[i], bytes, seconds[i] * 1'000'000'000});
    }
    sh("mcopy -i " + quote(image) + " " + quote(dir / "host-0") + " ::/kept.txt");
    sh("mdeltree -i " + quote(image) + " " + quote("::/Old stuff"));
    sh("mdel -i " + quote(image) + " " + quote("::/root file.txt"));

    const std::string env = zone + "XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME=" + quote(dir / "cache") + " ";
    recoverTwiceAndCheck(env, image, dir / "out", originals, 0);

    // A save folder whose "Old stuff" is a link out of it: the link is never followed, the tree
    // goes into "Old stuff(1)", and the place the link names stays empty.
    const auto linked = dir / "linked";
    std::filesystem::create_directories(linked);
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", linked / "Old stuff");
    const auto r = test::run(env + quote(TALLOWIN_CLI) + " --no-auto-drives recover --keep-folders --to " + quote(linked)
                             + " " + quote(image));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    const auto files = recoveredFiles(linked, linked / "Old stuff");
    EXPECT_EQ(files.size(), originals.size());
    for (const auto& o : originals) {
        auto want = safePath(o.path);
        if (want.starts_with("Old stuff/"))
            want.replace(0, 9, "Old stuff(1)");
        EXPECT_TRUE(files.contains(want)) << want;
    }
}

TEST(KeepFolders, ADeletedNtfsTreeComesBackAsTheSameTreeWithItsExactTimes)
{
    if (!test::canMakeNtfs())
        GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and /dev/fuse";
    test::TempDir dir;
    test::MadeNtfs volume(dir, 64);
    ASSERT_TRUE(volume.made);
    ASSERT_TRUE(volume.mount());
    // Names NTFS takes that a save folder may not: ":" and the other reserved characters, a
    // direction control, a device name, trailing dots; and a long name, Unicode, a deep tree.
    const std::string deep = "Gone/Deep/" + deepFolder();
    const std::vector<std::string> paths = {
        "Gone/a:b/c?d*e<f>g|h\"i.txt",
        "Gone/CON/aux.txt",
        "Gone/trailing dots.../name.",
        "Gone/Фото 2019/Ünïcödé ☃ 日本語.txt",
        "Gone/\xE2\x80\xAEgpj.exe/x.txt",
        "Gone/" + std::string(200, 'n') + ".txt",
        "Gone/same/same.txt",
        "Gone/other/same.txt",
        "gone at the root.txt",
        deep + "deepest file.bin",
    };
    const char* stamps[] = {"2019-01-15 10:20:31.123456700", "2021-07-04 12:00:00.000000100", "2001-02-03 04:05:06",
                            "1999-12-31 23:59:59.999999900",  "2010-06-01 00:00:00.5",         "2024-02-29 12:34:56.7",
                            "2015-03-29 02:30:00",            "2015-10-25 02:30:00",           "1985-05-05 05:05:05",
                            "2030-01-01 00:00:01"};
    std::vector<Original> originals;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const auto file = volume.mountPoint / platform::pathFromUtf8(paths[i]);
        std::filesystem::create_directories(file.parent_path());
        const auto bytes = test::randomBytes(2000 + 1531 * i, static_cast<std::uint32_t>(i + 11));
        test::writeFile(file, bytes);
        ASSERT_EQ(test::run("TZ=UTC touch -d " + quote(stamps[i]) + " " + quote(file)).status, 0) << paths[i];
        originals.push_back({paths[i], bytes, mtimeNs(file)});
    }
    ASSERT_EQ(test::run("rm -rf " + quote(volume.mountPoint / "Gone") + " " + quote(volume.mountPoint / "gone at the root.txt")).status, 0);
    volume.unmount();

    // Another zone changes nothing: NTFS keeps UTC.
    const std::string env = "TZ=America/New_York XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME="
                            + quote(dir / "cache") + " ";
    recoverTwiceAndCheck(env, volume.image, dir / "out", originals, 0);
}

// Near the host's path limit (4096 bytes on Linux) the folders that fit are made, the file whose
// path would not fit goes into the save folder under its own name, and nothing is lost.
TEST(KeepFolders, PathsTooLongForTheHostEndInTheNearestFolderOrTheSaveFolder)
{
    test::TempDir dir;
    std::string folder = "E:\\";
    for (int level = 0; level < 20; ++level)
        folder += std::string(240, static_cast<char>('a' + level)) + "\\";
    RestoreNames names(dir.path());
    names.keepFolders(true);
    std::vector<std::filesystem::path> written;
    for (const std::string& name : {std::string("short.txt"), std::string(200, 'n') + ".txt"}) {
        names.intoFolder(folder);
        auto t = names.begin(name, 3);
        ASSERT_TRUE(t.isOpen()) << t.error();
        ASSERT_TRUE(t.write(test::randomBytes(10, 1)));
        const auto r = names.finish(t, true);
        ASSERT_EQ(r.status, RestoreStatus::Restored);
        EXPECT_EQ(r.target.filename().string(), name);
        written.push_back(r.target);
    }
    // The short name fits into the deepest folder that could be made; the long one does not.
    EXPECT_GT(std::distance(written[0].begin(), written[0].end()), std::distance(dir.path().begin(), dir.path().end()) + 10);
    EXPECT_EQ(written[1].parent_path(), dir.path());
    EXPECT_LT(written[0].string().size(), 4096u);
}

// A file that comes out incomplete (its data lies past the end of an image cut short) keeps
// what could be saved under its "(incomplete)" name, and that file gets the original's time too.
TEST(KeepFolders, AnIncompleteFileGetsItsTimeToo)
{
    if (!test::canMakeNtfs())
        GTEST_SKIP() << "needs root, mkntfs, ntfs-3g and /dev/fuse";
    test::TempDir dir;
    test::MadeNtfs volume(dir, 32, "-c 4096");
    ASSERT_TRUE(volume.made);
    ASSERT_TRUE(volume.mount());
    std::map<std::string, std::int64_t> times;
    // Large files written last lie at the volume's end, past the cut.
    for (int i = 1; i <= 6; ++i) {
        const std::string name = "big" + std::to_string(i) + ".bin";
        const auto file = volume.mountPoint / name;
        test::writeFile(file, test::randomBytes(3u << 20, static_cast<std::uint32_t>(i)));
        const std::string stamp = "2012-0" + std::to_string(i) + "-1" + std::to_string(i) + " 10:11:12.3456789";
        ASSERT_EQ(test::run("TZ=UTC touch -d " + quote(stamp) + " " + quote(file)).status, 0);
        times[name] = mtimeNs(file);
        std::filesystem::remove(file);
    }
    volume.unmount();
    ASSERT_EQ(test::run("truncate -s 20M " + quote(volume.image)).status, 0);

    const auto out = dir / "out";
    const auto r = test::run("XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME=" + quote(dir / "cache") + " "
                             + quote(TALLOWIN_CLI) + " --no-auto-drives recover --keep-folders --to " + quote(out) + " "
                             + quote(volume.image));
    ASSERT_EQ(r.status, 5) << r.err << r.out;
    std::size_t incomplete = 0;
    for (const auto& [relative, file] : recoveredFiles(out)) {
        auto name = relative;
        if (const auto at = name.find(" (incomplete)"); at != std::string::npos) {
            name.erase(at, 13);
            ++incomplete;
        }
        ASSERT_TRUE(times.contains(name)) << relative;
        EXPECT_EQ(mtimeNs(file), times[name]) << relative;
    }
    EXPECT_GT(incomplete, 0u) << r.err;
}

}  // namespace
}  // namespace tallowin

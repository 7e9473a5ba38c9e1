// The recycle-bin folders of a mounted volume: listed through the system, recovered by copy.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;

void writeText(const std::filesystem::path& file, const std::string& text)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// An NTFS volume holding recycle-bin files, mounted read-only with ntfs-3g while it lives.
class MountedRecycleBin : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!test::isRoot() || !test::haveTool("mkntfs") || !test::haveTool("ntfs-3g"))
            GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
        image_ = dir_ / "bin.img";
        mount_ = dir_ / "mnt";
        std::filesystem::create_directories(mount_);
        ASSERT_EQ(test::run("truncate -s 16M " + quote(image_) + " && mkntfs -q -F -f " + quote(image_)).status, 0);
        ASSERT_EQ(test::run("ntfs-3g " + quote(image_) + " " + quote(mount_)).status, 0);
        const auto sid = mount_ / "$RECYCLE.BIN" / "S-1-5-21-1004";
        writeText(sid / "$RABC123.docx", "the report, thrown away");
        writeText(sid / "$IABC123.docx", "index record");
        writeText(mount_ / "$RECYCLE.BIN" / "S-1-5-21-2002" / "$RABC123.docx", "another user's report");
        writeText(mount_ / "RECYCLER" / "S-1-5-21-7" / "Dc1", "no extension");
        writeText(mount_ / "kept.txt", "a live file");
        // Times a copy must keep, to the 100 ns NTFS counts in.
        ASSERT_EQ(test::run("TZ=UTC touch -d '2019-05-06 07:08:09.1234567' " + quote(sid / "$RABC123.docx")).status, 0);
        ASSERT_EQ(test::run("TZ=UTC touch -d '2003-01-02 03:04:05' " + quote(mount_ / "RECYCLER" / "S-1-5-21-7" / "Dc1")).status, 0);
        // What a hostile volume can hold in a bin: a link to a private file of the host, a link to
        // a host folder, and a pipe whose reading would block for ever.
        writeText(dir_ / "host" / "id_rsa", "PRIVATE KEY");
        std::filesystem::create_symlink(dir_ / "host" / "id_rsa", sid / "$Rphoto.jpg");
        std::filesystem::create_directory_symlink(dir_ / "host", mount_ / "$RECYCLE.BIN" / "S-1-5-21-9");
        ASSERT_EQ(::mkfifo((sid / "$Rpipe.txt").c_str(), 0600), 0);
        ASSERT_EQ(test::run("umount " + quote(mount_)).status, 0);
        ASSERT_EQ(test::run("ntfs-3g -o ro " + quote(image_) + " " + quote(mount_)).status, 0);
        mounted_ = true;
        hash_ = test::sha256File(image_);
        env_ = "XDG_CONFIG_HOME=" + quote(dir_ / "config") + " XDG_CACHE_HOME=" + quote(dir_ / "cache") + " ";
    }

    void TearDown() override
    {
        if (mounted_)
            (void)test::run("umount " + quote(mount_));
    }

    test::CommandResult cli(const std::string& args)
    {
        return test::run(env_ + quote(TALLOWIN_CLI) + " --no-auto-drives --drive E:=" + quote(image_) + " " + args);
    }

    test::TempDir dir_;
    std::filesystem::path image_, mount_;
    bool mounted_ = false;
    std::string hash_, env_;
};

TEST_F(MountedRecycleBin, FilesInTheBinAreFindsWithAnRLocator)
{
    const auto r = cli("scan --json E:");
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, nlohmann::json> recycled;
    for (const auto& f : nlohmann::json::parse(r.out))
        if (f["recycled"].get<bool>())
            recycled[f["path"].get<std::string>()] = f;
    // Two users' $RABC123.docx share one key: the later one stays. Links and the pipe are no
    // finds.
    ASSERT_EQ(recycled.size(), 3u) << r.out;
    for (const auto& [path, find] : recycled)
        EXPECT_TRUE(path.find("photo") == std::string::npos && path.find("pipe") == std::string::npos
                    && path.find("S-1-5-21-9") == std::string::npos)
            << path;
    const auto index = recycled.at("/$RECYCLE.BIN/S-1-5-21-1004/$IABC123.docx");
    EXPECT_EQ(index["locator"], "R");
    EXPECT_EQ(index["section"], "DOC");
    EXPECT_EQ(index["category"], 1);
    EXPECT_EQ(index["size"], 12);
    const auto other = recycled.at("/RECYCLER/S-1-5-21-7/Dc1");
    EXPECT_EQ(other["section"], "OTHER");
    EXPECT_EQ(other["category"], 6);
    EXPECT_EQ(test::sha256File(image_), hash_);
}

TEST_F(MountedRecycleBin, RecoveredByCopyWithTheirBytes)
{
    const auto out = dir_ / "saved";
    const auto r = cli("recover --to " + quote(out) + " E:");
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream index(out / "$IABC123.docx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(index), {}), "index record");
    EXPECT_TRUE(std::filesystem::exists(out / "$RABC123.docx"));
    EXPECT_TRUE(std::filesystem::exists(out / "Dc1"));
    // Nothing of the host came along.
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        EXPECT_NE(test::readFile(e.path()), test::readFile(dir_ / "host" / "id_rsa")) << e.path();
        ++files;
    }
    EXPECT_GE(files, 3u);
    // A second run does not replace what the first one copied: each copy is not written, and
    // the run says so.
    const auto again = cli("recover --to " + quote(out) + " E:");
    ASSERT_EQ(again.status, 5) << again.err;
    const auto counts = test::recoveryCounts(again.out);
    EXPECT_EQ(counts.restored, 0u);
    EXPECT_EQ(counts.notWritten, 3u);
    EXPECT_NE(again.err.find("$IABC123.docx was not written: A file of that name is in the save folder already."),
              std::string::npos) << again.err;
    std::ifstream still(out / "$IABC123.docx");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(still), {}), "index record");
    EXPECT_EQ(test::sha256File(image_), hash_);
}

std::int64_t mtimeNs(const std::filesystem::path& file)
{
    struct stat st {};
    EXPECT_EQ(::lstat(file.c_str(), &st), 0) << file;
    return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// With --keep-folders a copy lands in the folder it lies in within the bin, and every copy keeps
// the bin file's modification time.
TEST_F(MountedRecycleBin, CopiesKeepTheirFolderInTheBinAndTheirTimes)
{
    const auto out = dir_ / "kept";
    const auto r = cli("recover --keep-folders --to " + quote(out) + " E:");
    ASSERT_EQ(r.status, 0) << r.err;
    std::size_t copies = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(out)) {
        const auto relative = e.path().lexically_relative(out);
        const auto top = relative.begin()->string();
        if (!e.is_regular_file() || (top != "$RECYCLE.BIN" && top != "RECYCLER"))
            continue;
        const auto original = mount_ / relative;
        ASSERT_TRUE(std::filesystem::is_regular_file(original)) << relative;
        EXPECT_EQ(test::readFile(e.path()), test::readFile(original)) << relative;
        EXPECT_EQ(mtimeNs(e.path()), mtimeNs(original)) << relative;
        ++copies;
    }
    EXPECT_EQ(copies, 3u);
    EXPECT_EQ(test::sha256File(image_), hash_);
}

// The bins are listed through the mount of the scanned source itself: the same path naming
// another image now finds no mount, and no bin.
TEST_F(MountedRecycleBin, AMountIsTheSourcesByItsNumbersNotByItsPathText)
{
    const auto copy = dir_ / "copy.img";
    ASSERT_EQ(test::run("cp " + quote(image_) + " " + quote(copy)).status, 0);
    const auto mounted = dir_ / "mounted.img";
    std::filesystem::rename(image_, mounted);  // the mount's source keeps its numbers
    std::filesystem::rename(copy, image_);     // the text of its path now names the copy
    const auto r = cli("scan --json E:");
    std::size_t recycled = 0;
    if (r.status == 0)
        for (const auto& f : nlohmann::json::parse(r.out))
            recycled += f["recycled"].get<bool>() ? 1 : 0;
    EXPECT_EQ(recycled, 0u) << r.out;
    std::filesystem::rename(image_, copy);
    std::filesystem::rename(mounted, image_);
}

TEST_F(MountedRecycleBin, TheMaskFiltersBinFilesToo)
{
    const auto r = cli("scan --json --mask '*.docx' E:");
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& f : nlohmann::json::parse(r.out))
        EXPECT_NE(f["name"].get<std::string>(), "Dc1");
}

}  // namespace
}  // namespace tallowin

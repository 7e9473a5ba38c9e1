// A recovery tells the truth about every file: restored ones hold exactly their bytes, the rest
// come out incomplete or not written with their reasons, the counts and the exit status say so,
// and nothing is ever written onto the scanned volume.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/drive_table.h"
#include "platform/new_file.h"
#include "platform/registry.h"
#include "results/recovery.h"
#include "scan/app_state.h"
#include "integration/ntfs_made_volume.h"
#include "support/restore_text.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

using test::quote;
using test::TempDir;

// An NTFS volume written by ntfs-3g whose files are all deleted; `originals` holds each file's
// bytes by name. Skips when root, mkntfs or FUSE is missing.
struct DeletedNtfsFiles {
    TempDir dir;
    std::filesystem::path image = dir / "volume.img";
    std::filesystem::path mount = dir / "mnt";
    std::map<std::string, std::vector<std::byte>> originals;
    bool ready = false;

    DeletedNtfsFiles(int files, std::size_t step)
    {
        if (!test::canMakeNtfs())
            return;
        test::MadeNtfs volume(dir, 32, "-c 4096");
        if (!volume.made || !volume.mount())
            return;
        for (int i = 1; i <= files; ++i) {
            const auto name = "file" + std::to_string(i) + ".txt";
            originals[name] = test::randomBytes(static_cast<std::size_t>(i) * step + 123, static_cast<std::uint32_t>(i));
            test::writeFile(mount / name, originals[name]);
        }
        for (const auto& [name, bytes] : originals)
            std::filesystem::remove(mount / name);
        volume.unmount();
        ready = true;
    }
    [[nodiscard]] std::string env() const
    {
        return "XDG_CONFIG_HOME=" + quote(dir / "config") + " XDG_CACHE_HOME=" + quote(dir / "cache") + " ";
    }
    test::CommandResult cli(const std::string& args) const
    {
        return test::run(env() + quote(TALLOWIN_CLI) + " --no-auto-drives " + args);
    }
};

// A partial copy of a volume (or a device smaller than its boot sector says): the files whose
// data lies past the end are never called restored, and those restored are exact.
TEST(RecoveryTruth, AVolumeImageShorterThanItsVolume)
{
    DeletedNtfsFiles v(20, 80000);
    if (!v.ready)
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    ASSERT_EQ(test::run("truncate -s 14M " + quote(v.image)).status, 0);
    const auto hash = test::sha256File(v.image);
    const auto out = v.dir / "saved";
    const auto r = v.cli("recover --to " + quote(out) + " " + quote(v.image));
    const auto counts = test::recoveryCounts(r.out);
    std::uint64_t restored = 0, incomplete = 0;
    for (const auto& e : std::filesystem::directory_iterator(out)) {
        const auto name = e.path().filename().string();
        if (test::isReportFile(e.path()))
            continue;
        if (name.find(" (incomplete)") != std::string::npos) {
            ++incomplete;
            continue;
        }
        ASSERT_TRUE(v.originals.contains(name)) << name;
        EXPECT_EQ(test::readFile(e.path()), v.originals.at(name)) << name << " is called restored";
        ++restored;
    }
    EXPECT_EQ(counts.restored, restored) << r.out << r.err;
    EXPECT_EQ(counts.incomplete, incomplete) << r.out << r.err;
    EXPECT_EQ(counts.restored + counts.incomplete + counts.notWritten, v.originals.size()) << r.out << r.err;
    EXPECT_GT(restored, 0u);
    EXPECT_GT(counts.incomplete + counts.notWritten, 0u) << "the cut must have reached some files";
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find("The drive ends before the file does"), std::string::npos) << r.err;
    EXPECT_EQ(test::sha256File(v.image), hash);
}

// The save folder on the very volume being recovered (here mounted read-write): refused before
// anything is made or written, by the command line and its exit status.
TEST(RecoveryTruth, ASaveFolderOnTheScannedVolumeIsRefused)
{
    DeletedNtfsFiles v(5, 1000);
    if (!v.ready)
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    test::Unmount guard {v.mount};
    ASSERT_EQ(test::run("ntfs-3g " + quote(v.image) + " " + quote(v.mount)).status, 0);
    guard.mounted = true;
    const auto r = v.cli("recover --to " + quote(v.mount / "saved" / "here") + " " + quote(v.image));
    EXPECT_EQ(r.status, 4) << r.err;
    EXPECT_NE(r.err.find("on the drive being recovered"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(v.mount / "saved"));
    ASSERT_EQ(test::run("umount " + quote(v.mount)).status, 0);
    guard.mounted = false;
    // Nothing of the run reached the volume: its files are still all deleted and listed.
    const auto scan = v.cli("scan --json " + quote(v.image));
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(nlohmann::json::parse(scan.out).size(), v.originals.size());
}

TEST(RecoveryTruth, ExitStatusesAndTheFilters)
{
    DeletedNtfsFiles v(6, 3000);
    if (!v.ready)
        GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
    // A save folder that cannot be made: 4, nothing read.
    test::writeFile(v.dir / "a file", {});
    EXPECT_EQ(v.cli("recover --to " + quote(v.dir / "a file" / "sub") + " " + quote(v.image)).status, 4);
    // --name takes only that name; --match what the results search lists.
    const auto byName = v.cli("recover --name file3.txt --to " + quote(v.dir / "one") + " " + quote(v.image));
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(test::recoveryCounts(byName.out).restored, 1u);
    EXPECT_EQ(test::readFile(v.dir / "one" / "file3.txt"), v.originals.at("file3.txt"));
    const auto matched = v.cli("recover --match 'file[45]*' --to " + quote(v.dir / "two") + " " + quote(v.image));
    EXPECT_EQ(matched.status, 0) << matched.err;
    std::set<std::string> written;
    for (const auto& e : std::filesystem::directory_iterator(v.dir / "two"))
        if (!test::isReportFile(e.path()))
            written.insert(e.path().filename().string());
    EXPECT_EQ(written, (std::set<std::string> {"file4.txt", "file5.txt"}));
}

// The run itself, in process, with the save folder's files made through a hook.
class RunOverVolume : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!v_.ready)
            GTEST_SKIP() << "needs root, mkntfs and ntfs-3g";
        ASSERT_TRUE(drives_.add("E:", v_.image));
        ScanRequest request;
        request.driveText = "E:";
        ASSERT_EQ(app_.scan(request).outcome, ScanOutcome::Found);
        for (auto& f : allFinds(app_.results()))
            rows_.push_back(f.row);
        ASSERT_EQ(rows_.size(), v_.originals.size());
        std::filesystem::create_directories(save_);
    }

    DeletedNtfsFiles v_ {6, 5000};
    platform::DriveTable drives_;
    platform::Registry registry_ {v_.dir / "user.reg"};
    AppState app_ {drives_, registry_, AppPaths {}};
    std::vector<ResultRow> rows_;
    std::filesystem::path save_ = v_.dir / "saved";
};

// A file whose close fails (a network folder that reports its error late): incomplete, under
// its "(incomplete)" name, never under its clean one.
TEST_F(RunOverVolume, AFailingCloseLeavesTheFileIncomplete)
{
    struct Cookie {
        std::FILE* real;
    };
    const RestoreNames::Creator failingClose = [](const std::filesystem::path& path, int& error) -> std::FILE* {
        std::FILE* real = platform::createNewFile(path, error);
        if (!real)
            return nullptr;
        cookie_io_functions_t io {};
        io.write = [](void* c, const char* data, std::size_t n) -> ssize_t {
            return static_cast<ssize_t>(std::fwrite(data, 1, n, static_cast<Cookie*>(c)->real));
        };
        io.close = [](void* c) -> int {
            auto* cookie = static_cast<Cookie*>(c);
            std::fclose(cookie->real);
            delete cookie;
            return -1;
        };
        return fopencookie(new Cookie {real}, "wb", io);
    };
    RecoveryRun run(*app_.session, app_.ScanActive, *app_.pump, save_, failingClose);
    app_.ScanActive = true;
    const auto r = run.restore(rows_.front(), 0);
    EXPECT_EQ(r.status, RestoreStatus::Incomplete) << test::describe(r);
    EXPECT_EQ(r.reason, RestoreReason::WriteFailed);
    EXPECT_EQ(r.target.filename().string().find(" (incomplete)") != std::string::npos, true) << r.target;
    EXPECT_FALSE(std::filesystem::exists(save_ / rows_.front().name));
    EXPECT_EQ(run.tally().incomplete, 1u);
}

// How many files have taken their clean names in a folder so far.
std::size_t finishedFiles(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec))
        n += e.path().filename().string().find(" (incomplete)") == std::string::npos ? 1 : 0;
    return n;
}

// The save folder taken away during the run: every file after it is not written, and counted.
TEST_F(RunOverVolume, TheSaveFolderVanishingMidRun)
{
    struct RemoveAfterTheFirst final : Pump {
        std::filesystem::path folder;
        void pump() override
        {
            if (finishedFiles(folder) == 1)
                std::filesystem::remove_all(folder);
        }
    } pump;
    pump.folder = save_;
    const auto recovery = RecoverRows(*app_.session, rows_, save_, app_.ScanActive, pump);
    const auto& t = recovery.tally;
    EXPECT_EQ(t.restored, 1u);
    EXPECT_EQ(t.notWritten, rows_.size() - 1);
    ASSERT_EQ(t.notes.size(), rows_.size() - 1);
    for (const auto& note : t.notes)
        EXPECT_EQ(note.result.reason, RestoreReason::SaveFolderGone) << note.row.name;
}

// Stop during a run: what was restored before it stays exact, the rest is counted as not
// written, none of it under a clean name.
TEST_F(RunOverVolume, StopDuringARun)
{
    struct StopAfterTwo final : Pump {
        std::atomic<bool>* active = nullptr;
        std::filesystem::path folder;
        void pump() override
        {
            if (finishedFiles(folder) == 2)
                *active = false;
        }
    } pump;
    pump.active = &app_.ScanActive;
    pump.folder = save_;
    const auto recovery = RecoverRows(*app_.session, rows_, save_, app_.ScanActive, pump);
    const auto& t = recovery.tally;
    EXPECT_TRUE(t.stopped);
    EXPECT_EQ(t.restored, 2u);
    EXPECT_EQ(t.notWritten, rows_.size() - 2);
    std::size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(save_)) {
        const auto name = e.path().filename().string();
        EXPECT_EQ(test::readFile(e.path()), v_.originals.at(name)) << name;
        ++files;
    }
    EXPECT_EQ(files, 2u);
}

}  // namespace
}  // namespace tallowin

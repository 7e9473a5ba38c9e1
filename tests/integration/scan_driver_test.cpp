// The scan driver from the drive box's text to the finish: its checks and messages, and what
// it leaves in the settings.
#include <gtest/gtest.h>

#include "platform/drive_table.h"
#include "platform/registry.h"
#include "scan/app_state.h"
#include "scan/scan_driver.h"
#include "settings/registry_helpers.h"
#include "support/test_support.h"

namespace tallowin {
namespace {

// Builds a request with only the drive box's text set; every other field keeps its default, which
// the tests use as the quick scan, and the no-finds test changes sender and mode to get a deep
// one.
ScanRequest quickScanOf(std::string driveText)
{
    ScanRequest r;
    r.driveText = std::move(driveText);
    return r;
}

class ScanDriver : public ::testing::Test {
protected:
    // Members start in declaration order, so dir_ exists before registry_ and app_ take paths
    // inside it; keeping the registry file and ini file in the temp folder keeps each test's
    // stored settings apart.
    ScanDriver() : registry_(dir_ / "user.reg"), app_(drives_, registry_, AppPaths {dir_ / "Quenwood.ini"}) {}

    // ASSERT_TRUE in a void helper returns only from the helper, so a failed add marks the test
    // failed but does not stop its body.
    void map(const std::string& drive, const std::filesystem::path& image) { ASSERT_TRUE(drives_.add(drive, image)); }

    test::TempDir dir_;
    platform::DriveTable drives_;
    platform::Registry registry_;
    AppState app_;
};

TEST_F(ScanDriver, RefusesWithTheMessageOfTheFirstFailedCheck)
{
    // 1 MiB of zero bytes: a mapped drive with no file system on it.
    test::writeFile(dir_ / "zeros.img", std::vector<std::byte>(1 << 20));
    map("Z:", dir_ / "zeros.img");
    struct Case { const char* driveText; std::string_view key; };
    // An empty text and an unmapped letter give Message3; the mapped zero-filled drive gets past
    // that check and fails a later one, so it gives Message5.
    for (const auto& c : {Case {"", "Message3"}, Case {"Q: (NTFS)", "Message3"}, Case {"Z: (FAT32)", "Message5"}}) {
        const auto report = app_.scan(quickScanOf(c.driveText));
        EXPECT_EQ(report.outcome, ScanOutcome::Refused) << c.driveText;
        EXPECT_EQ(report.message.key, c.key) << c.driveText;
    }
    EXPECT_FALSE(registry_.read(platform::RegRoot::CurrentUser, SettingsKey, "nFound")) << "a refused scan stores nothing";
    EXPECT_FALSE(app_.ScanActive.load());
}

TEST_F(ScanDriver, AScanWithFindsStoresItsStatistics)
{
    map("E:", test::unpackFixture("generated/ntfs-basic.img.gz", dir_.path()));
    const auto report = app_.scan(quickScanOf("E: (NTFS)"));
    ASSERT_EQ(report.outcome, ScanOutcome::Found);
    EXPECT_FALSE(report.stopped);
    EXPECT_FALSE(app_.ScanActive.load());
    // The found count must equal the sum over all categories.
    EXPECT_EQ(app_.results().FilesFound, app_.results().categoryTotal());
    EXPECT_EQ(RegReadInteger(registry_, platform::RegRoot::CurrentUser, SettingsKey, "nFound"),
              static_cast<std::int32_t>(app_.results().FilesFound));
    EXPECT_EQ(registry_.read(platform::RegRoot::CurrentUser, SettingsKey, "LastRun")->binary.size(), 8u);
}

TEST_F(ScanDriver, NoFindsEmptiesTheStoreWithThePanelsOwnMessage)
{
    if (!test::haveTool("mkfs.fat"))
        GTEST_SKIP() << "mkfs.fat is missing";
    const auto image = dir_ / "empty.img";
    // A freshly made 32 MiB FAT16 volume that never held a file.
    ASSERT_EQ(test::run("truncate -s 32M " + test::quote(image) + " && mkfs.fat -F 16 " + test::quote(image)).status, 0);
    map("F:", image);
    const auto quick = app_.scan(quickScanOf("F: (FAT16)"));
    EXPECT_EQ(quick.outcome, ScanOutcome::NoFinds);
    EXPECT_EQ(quick.message.key, "NotFound1");
    auto advanced = quickScanOf("F: (FAT16)");
    // The advanced sender in deep mode gets its own panel message, NotFound2, not the quick scan's
    // NotFound1.
    advanced.sender = Sender::AdvancedScan;
    advanced.mode = ScanMode::Deep;
    const auto deep = app_.scan(advanced);
    EXPECT_EQ(deep.outcome, ScanOutcome::NoFinds);
    EXPECT_EQ(deep.message.key, "NotFound2");
    EXPECT_TRUE(app_.results().sections().empty());
    EXPECT_EQ(RegReadInteger(registry_, platform::RegRoot::CurrentUser, SettingsKey, "nFound"), 0);
}

TEST_F(ScanDriver, AScanDoesNotStartWhileAnotherRuns)
{
    map("E:", test::unpackFixture("generated/ntfs-basic.img.gz", dir_.path()));
    // With the flag already set the scan is refused and leaves the results at zero finds.
    app_.ScanActive.store(true);
    const auto report = app_.scan(quickScanOf("E: (NTFS)"));
    EXPECT_EQ(report.outcome, ScanOutcome::Refused);
    EXPECT_EQ(app_.results().FilesFound, 0u);
}

}  // namespace
}  // namespace tallowin

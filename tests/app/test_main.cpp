// Runs every Qt Test class of the window on the platform the environment names (offscreen
// under ctest), with settings, caches and the instance channel in a private folder.
#include <QApplication>

#include "support/test_support.h"
#include "test_suites.h"

int main(int argc, char** argv)
{
    const tallowin::test::TempDir home;
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString((home / "config").string()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString((home / "cache").string()));
    std::filesystem::permissions(home.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(home.path().string()));
    // Nothing a test does may reach beyond this machine.
    qputenv("TALLOWIN_STATS_URL", "http://127.0.0.1:9/install");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    using namespace tallowin::app::test;
    int failures = 0;
    for (auto* suite : {&runCatalogWindowTests, &runWindowTests, &runDialogTests, &runStatisticsTests,
                        &runInstanceTests, &runScanResultsTests, &runFileIconTests, &runLayoutTests, &runKeyboardTests, &runDiskDriveTests, &runScreenshots})
        failures += suite(argc, argv);
    return failures == 0 ? 0 : 1;
}

#pragma once
// The one main window: borderless, 860 x 632, with its painted band and tabs, the help,
// minimize and close buttons, and the four panels under the tabs. Creating it sets up the
// program's state in a fixed order: folders, settings, catalog, then every text.
#include <QStringList>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets.h"
#include "platform/drive_table.h"
#include "platform/registry.h"
#include "scan/app_state.h"
#include "settings/catalog.h"
#include "settings/install_stat.h"
#include "settings/settings.h"

namespace tallowin::app {

class AboutPanel;
class AdvancedScanPanel;
class Messenger;
class PanelProgress;
class QtPump;
class QuickScanPanel;
class ResultsPanel;

struct WindowOptions {
    std::vector<std::string> driveMappings;    // "X:=PATH"
    bool autoDrives = true;                    // add the block devices holding FAT or NTFS
    std::filesystem::path registryFile;        // the current user's settings
    std::vector<std::filesystem::path> dataDirs;  // language files, animation, help, in order
    std::string statsUrl;                      // the install-statistics address
    StatsLink statsLink;                       // how that report reaches the network
};

// The options of a normal start: settings under the config folder, data beside the program,
// then in the installed data folder, then in the source tree; the platform's network.
[[nodiscard]] WindowOptions defaultWindowOptions();
// The statistics address: $TALLOWIN_STATS_URL, else the build's setting.
[[nodiscard]] std::string statsAddress();

class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(WindowOptions options);
    ~MainWindow() override;

    // Whether a press at `pos` (window coordinates) drags the window: the top band left of
    // the three top buttons.
    [[nodiscard]] static bool isDragArea(QPoint pos);

    void Tab1Click();
    void Tab2Click();
    void Tab3Click();
    void DrawTabs(int tab);
    void TopButton1Click();
    void TopButton2Click();
    void TopButton3Click();
    // Refills both drive boxes, unless a scan runs.
    void ShowForm();
    // A drive arrived or left; the program's entry wires the system's notice here.
    void DeviceChange();
    // The single-instance requests, wired likewise.
    void restoreRequested();
    void uninstallRequested();
    // The quick scan's first step: the install-statistics report when not yet attempted.
    void sendInstallStatIfPending();
    // The results page in front, the tab of the other scan disabled; and back from it.
    void showResults(Sender sender);
    void leaveResults();
    // While a scan or a recovery runs, the tabs and the close button do nothing, and look so.
    void setBusy(bool busy);
    // The drive mappings of the command line that gave no drive, each with its reason; the
    // window says them once, when it is first shown.
    [[nodiscard]] const QStringList& mappingsNotTaken() const { return mappingsNotTaken_; }
    [[nodiscard]] QRect tabRect(int tab) const { return tabRects_.at(static_cast<std::size_t>(tab - 1)); }

    [[nodiscard]] AppState& app() { return *app_; }
    [[nodiscard]] platform::Registry& registry() { return registry_; }
    [[nodiscard]] const Catalog& catalog() const { return catalog_; }
    [[nodiscard]] const Settings& settings() const { return settings_; }
    [[nodiscard]] Messenger& messenger() { return *messenger_; }
    [[nodiscard]] QWidget* frontPanel() const { return front_; }
    [[nodiscard]] int ScanTab() const { return scanTab_; }
    [[nodiscard]] const QImage& windowImage() const { return wndImage_->image; }
    [[nodiscard]] std::filesystem::path findDataFile(std::string_view name) const;
    [[nodiscard]] bool resultsShown() const { return resultsShown_; }
    [[nodiscard]] const std::filesystem::path& saveDir() const { return settings_.SaveDir; }

    QuickScanPanel* panel1;
    AdvancedScanPanel* panel2;
    AboutPanel* panel3;
    ResultsPanel* panel4;

signals:
    // The start buttons, once the checks of the window itself have passed.
    void quickScanRequested();
    void advancedScanRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void paintWindow();
    void createTopControls();
    void setTexts();
    void layoutTabs();
    void showTabLooks();
    void setTabOrder();
    void startUp();
    void reportMappingsNotTaken();
    void selectTab(int tab);
    void bringToFront(QWidget* panel);
    void rebuildDriveTable();
    void fillDriveBoxes();
    void noteUnusable(const std::string& drive);
    void startQuickScan();
    void startAdvancedScan();
    // One scan from the panel of `sender`, from the checks to the results or the message.
    void runScan(Sender sender);
    void stopScan();

    WindowOptions options_;
    platform::Registry registry_;
    platform::DriveTable drives_;
    std::unique_ptr<AppState> app_;
    Folders folders_;
    Settings settings_;
    Catalog catalog_;
    int scanTab_ = 1;

    ImageView* wndImage_;
    TextLabel* logoLabel_;
    std::array<TextLabel*, 3> tabLabels_ {};
    std::array<QRect, 3> tabRects_ {};
    int drawnTab_ = 1;
    int shutTab_ = 0;  // the tab of the other scan while results are shown
    bool scanning_ = false;
    QStringList mappingsNotTaken_;
    std::array<ImageView*, 3> topButtons_ {};
    TextLabel* backLabel_;
    QWidget* front_ = nullptr;

    std::unique_ptr<Messenger> messenger_;
    std::unique_ptr<QtPump> pump_;
    std::unique_ptr<PanelProgress> progress_;
    bool resultsShown_ = false;
    bool shownOnce_ = false;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    std::optional<QPoint> dragOffset_;
};

}  // namespace tallowin::app

#include "app/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cstdlib>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/dialogs.h"
#include "app/painting.h"
#include "app/qt_pump.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app/texts.h"
#include "platform/host_path.h"
#include "platform/http_get.h"
#include "platform/system.h"
#include "scan/disk_drives.h"
#include "scan/scan_driver.h"
#include "settings/registry_helpers.h"

#ifndef TALLOWIN_STATS_URL_DEFAULT
#define TALLOWIN_STATS_URL_DEFAULT "https://stats.tallowin.invalid/install"
#endif

namespace tallowin::app {
namespace {

constexpr QRect kLogo {32, 24, 272, 37};
// The tab strip: tabs of at least the drawn width, ending at the window's right border, each
// wider where its caption needs it.
constexpr int kTabTop = 56;
constexpr int kTabHeight = 36;
constexpr int kTabWidth = 140;
constexpr int kTabsRight = 850;
constexpr int kTabPadding = 14;
constexpr std::array<int, 3> kTopButtonX {785, 809, 833};
constexpr int kTopButtonY = 8;
constexpr QPoint kGlyphOffset {3, 3};
constexpr QSize kGlyphSize {15, 15};
constexpr int kBackRight = 820;
constexpr int kBackTop = 594;
constexpr int kBackPx = 15;
constexpr int kTabPx = 14;

QString kindSuffix(std::uint8_t kind)
{
    switch (kind) {
    case kFsFat16: return QStringLiteral(" (FAT16)");
    case kFsFat32: return QStringLiteral(" (FAT32)");
    case kFsNtfs: return QStringLiteral(" (NTFS)");
    default: return {};
    }
}

// A mapping's source as a message line names it: its file name, which the user typed last.
QString sourceName(const std::string& path)
{
    const auto name = std::filesystem::path(path).filename().string();
    return QString::fromStdString(name.empty() ? path : name);
}

// A partition's drive names its disk and number after the file system ("E: (NTFS) disk.img #2"):
// the letter alone would not tell two partitions of one disk apart. An image file is named by
// its file name, a device by its path.
QString partitionSuffix(const platform::DriveEntry& entry)
{
    if (!entry.window)
        return {};
    std::error_code ec;
    const auto name = std::filesystem::is_regular_file(entry.source, ec) ? entry.source.filename() : entry.source;
    return QLatin1Char(' ') + QString::fromStdString(platform::utf8FromPath(name)) + QStringLiteral(" #")
           + QString::number(entry.window->partition);
}

QImage topButtonImage(void (*drawGlyph)(QImage&))
{
    QImage glyph(kGlyphSize, QImage::Format_RGB32);
    drawGlyph(glyph);
    QImage image = filledImage(geometry::TopButton, colors::Caption);
    QPainter p(&image);
    p.drawImage(kGlyphOffset, glyph);
    return image;
}

}  // namespace

std::string statsAddress()
{
    const auto fromEnvironment = qEnvironmentVariable("TALLOWIN_STATS_URL");
    return fromEnvironment.isEmpty() ? std::string(TALLOWIN_STATS_URL_DEFAULT) : fromEnvironment.toStdString();
}

WindowOptions defaultWindowOptions()
{
    WindowOptions options;
    options.registryFile = platform::configDir() / "user.reg";
    options.dataDirs = {platform::executableDir(), platform::installedDataDir()};
#ifdef TALLOWIN_SOURCE_RESOURCES
    options.dataDirs.emplace_back(TALLOWIN_SOURCE_RESOURCES);
#endif
    options.statsUrl = statsAddress();
    options.statsLink.isOnline = [] { return platform::isOnline(); };
    // The answer does not matter: the report is attempted once, whatever became of it, and the
    // window never waits for it.
    options.statsLink.get = [](const std::string& url, const std::string& userAgent) {
        platform::httpGetDetached(url, userAgent);
    };
    return options;
}

MainWindow::MainWindow(WindowOptions options)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      options_(std::move(options)),
      registry_(options_.registryFile),
      app_(std::make_unique<AppState>(drives_, registry_, AppPaths {platform::cacheDir() / "Quenwood.ini"})),
      wndImage_(new ImageView(this, QRect(QPoint(0, 0), geometry::Window)))
{
    installAccessibility();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Tallowin"));
    setFixedSize(geometry::Window);
    setFont(uiFont(fonts::BodyPx));
    wndImage_->setObjectName(QStringLiteral("WndImage"));

    paintWindow();
    PanelContext context {catalog_, registry_, *app_, [this](const QString& text) { messenger_->ShowInfo(text); },
                          [this](const QString& text) { return messenger_->AskYesNo(text); }};
    panel1 = new QuickScanPanel(this, context);
    panel2 = new AdvancedScanPanel(this, context);
    panel3 = new AboutPanel(this, context, settings_.SaveDir, settings_.KeepFolders);
    panel4 = new ResultsPanel(this, context,
                              ResultsPanelLinks {settings_.SaveDir, settings_.KeepFolders,
                                                 [this] { return findDataFile("Animation.gif"); }});
    createTopControls();

    folders_ = InitFolders();
    settings_ = ReadSettingsAtStart(registry_, folders_);

    std::vector<std::filesystem::path> langDirs;
    for (const auto& dir : options_.dataDirs) {
        langDirs.push_back(dir);
        langDirs.push_back(dir / "lang");
    }
    catalog_ = loadCatalog(settings_.LangIndex, langDirs);
    setTexts();
    panel2->setStartCaptionSize(settings_.LangIndex);

    pump_ = std::make_unique<QtPump>();
    progress_ = std::make_unique<PanelProgress>(*panel1, *panel2, catalog_);
    app_->pump = pump_.get();
    app_->progress = progress_.get();
    app_->ScanActive = false;
    Tab1Click();

    // The two standing dialogs come right after the window, reading the catalog it loaded.
    messenger_ = std::make_unique<Messenger>(this, catalog_, &app_->Quitting);

    connect(panel1, &QuickScanPanel::startClicked, this, &MainWindow::startQuickScan);
    connect(panel1, &QuickScanPanel::advancedClicked, this, &MainWindow::Tab2Click);
    connect(panel2, &AdvancedScanPanel::startClicked, this, &MainWindow::startAdvancedScan);
    connect(panel1, &QuickScanPanel::stopClicked, this, &MainWindow::stopScan);
    connect(panel2, &AdvancedScanPanel::stopClicked, this, &MainWindow::stopScan);
    connect(panel4, &ResultsPanel::closed, this, &MainWindow::leaveResults);
    connect(panel4, &ResultsPanel::busyChanged, this, &MainWindow::setBusy);
    connect(backLabel_, &TextLabel::clicked, panel4, &ResultsPanel::Panel4Button3Click);
    setTabOrder();
}

MainWindow::~MainWindow()
{
    // Nothing a long loop could still reach survives the window.
    app_->pump = nullptr;
    app_->progress = nullptr;
}

void MainWindow::paintWindow()
{
    auto& image = wndImage_->image;
    image.fill(colors::OutlineGrey);
    fillRect(image, 1, 1, 859, 631, colors::Caption);
    fillRect(image, 10, 92, 850, 586, Qt::white);
}

void MainWindow::createTopControls()
{
    logoLabel_ = new TextLabel(this, "LogoLabel", kLogo, uiFont(fonts::LogoPx, true), Qt::white,
                               Qt::AlignLeft | Qt::AlignVCenter);
    logoLabel_->setText(QStringLiteral("Tallowin"));
    static constexpr const char* kTabNames[] = {"TabLabel1", "TabLabel2", "TabLabel3"};
    const std::array<void (MainWindow::*)(), 3> handlers {&MainWindow::Tab1Click, &MainWindow::Tab2Click,
                                                          &MainWindow::Tab3Click};
    for (std::size_t i = 0; i < tabLabels_.size(); ++i) {
        tabLabels_[i] = new TextLabel(this, kTabNames[i], QRect(0, kTabTop, kTabWidth, kTabHeight), uiFont(kTabPx),
                                      Qt::white, Qt::AlignCenter);
        tabLabels_[i]->setWordWrap(false);
        tabLabels_[i]->makeClickable();
        connect(tabLabels_[i], &TextLabel::clicked, this, handlers[i]);
    }

    static constexpr const char* kTopNames[] = {"TopButton1", "TopButton2", "TopButton3"};
    const std::array<void (*)(QImage&), 3> glyphs {&DrawHelpGlyph, &DrawMinimizeGlyph, &DrawCloseGlyph};
    const std::array<void (MainWindow::*)(), 3> clicks {&MainWindow::TopButton1Click, &MainWindow::TopButton2Click,
                                                        &MainWindow::TopButton3Click};
    for (std::size_t i = 0; i < topButtons_.size(); ++i) {
        topButtons_[i] = new ImageView(this, QRect(QPoint(kTopButtonX[i], kTopButtonY), geometry::TopButton));
        topButtons_[i]->setObjectName(QString::fromLatin1(kTopNames[i]));
        topButtons_[i]->image = topButtonImage(glyphs[i]);
        topButtons_[i]->setCursor(Qt::PointingHandCursor);
        topButtons_[i]->setFadedWhenDisabled(true);
        connect(topButtons_[i], &ImageView::clicked, this, clicks[i]);
    }

    auto backFont = uiFont(kBackPx);
    backFont.setUnderline(true);
    backLabel_ = new TextLabel(this, "BackLabel", QPoint(kBackRight, kBackTop), backFont, Qt::white);
    backLabel_->makeClickable();
    backLabel_->hide();
}

void MainWindow::setTexts()
{
    topButtons_[0]->setToolTip(catalogText(catalog_, "Buttons", "Help", "Help"));
    topButtons_[1]->setToolTip(catalogText(catalog_, "Buttons", "Minimize", "Minimize"));
    topButtons_[2]->setToolTip(catalogText(catalog_, "Buttons", "Close", "Close"));
    backLabel_->setCaption(catalogText(catalog_, "Buttons", "Back", "Back"));
    backLabel_->move(kBackRight - backLabel_->width(), kBackTop);
    tabLabels_[0]->setText(catalogText(catalog_, "Drive", "QuickScan", "Quick Scan"));
    tabLabels_[1]->setText(catalogText(catalog_, "Drive", "AdvancedScan", "Advanced Scan"));
    tabLabels_[2]->setText(catalogText(catalog_, "About", "About", "About"));
    layoutTabs();
    panel1->setTexts();
    panel2->setTexts();
    panel3->setTexts();
    panel4->setTexts();
}

bool MainWindow::isDragArea(QPoint pos)
{
    return pos.y() >= 0 && pos.y() < geometry::DragBandHeight && pos.x() >= 0 && pos.x() < geometry::TopButtonsLeft;
}

void MainWindow::layoutTabs()
{
    const QFontMetrics selected(uiFont(kTabPx, true));
    int right = kTabsRight;
    for (std::size_t k = tabLabels_.size(); k-- > 0;) {
        const int width = std::max(kTabWidth, selected.horizontalAdvance(tabLabels_[k]->text()) + 2 * kTabPadding);
        tabRects_[k] = QRect(right - width, kTabTop, width, kTabHeight);
        tabLabels_[k]->setGeometry(tabRects_[k]);
        right -= width;
    }
    // The band under the tabs is blue again wherever a longer caption moved a tab.
    fillRect(wndImage_->image, kLogo.right() + 1, kTabTop, kTabsRight, kTabTop + kTabHeight, colors::Caption);
    DrawTabs(drawnTab_);
}

void MainWindow::showTabLooks()
{
    for (std::size_t k = 0; k < tabLabels_.size(); ++k) {
        const bool selected = static_cast<int>(k) + 1 == drawnTab_;
        const bool enabled = tabLabels_[k]->isEnabled();
        tabLabels_[k]->setColor(selected ? (enabled ? colors::TabBlue : colors::DisabledSelectedTab)
                                         : (enabled ? QColor(Qt::white) : colors::DisabledTab));
        tabLabels_[k]->setFont(uiFont(kTabPx, selected));
    }
}

void MainWindow::setBusy(bool busy)
{
    // The tab of the other scan stays shut while results are shown; the rest follow the job.
    for (std::size_t k = 0; k < tabLabels_.size(); ++k)
        tabLabels_[k]->setEnabled(!busy && static_cast<int>(k) + 1 != shutTab_);
    topButtons_[2]->setEnabled(!busy);
    backLabel_->setEnabled(!busy);
    showTabLooks();
}

void MainWindow::DrawTabs(int tab)
{
    drawnTab_ = tab;
    auto& image = wndImage_->image;
    for (std::size_t k = 0; k < tabRects_.size(); ++k) {
        const QRect& r = tabRects_[k];
        fillRect(image, r.left(), r.top(), r.left() + r.width(), r.top() + r.height(), Qt::white);
        if (static_cast<int>(k) + 1 != tab)
            fillRect(image, r.left() + 1, r.top() + 1, r.left() + r.width() - 1, r.top() + r.height(),
                     colors::Caption);
    }
    wndImage_->update();
}

void MainWindow::selectTab(int tab)
{
    if (app_->ScanActive)
        return;
    DrawTabs(tab);
    showTabLooks();
    if (tab == 3) {
        panel3->Panel3Enter();
        bringToFront(panel3);
        return;
    }
    if (resultsShown_) {
        bringToFront(panel4);
    } else if (tab == 1) {
        panel1->Panel1Enter();
        bringToFront(panel1);
    } else {
        panel2->Panel2Enter();
        bringToFront(panel2);
    }
    scanTab_ = tab;
}

void MainWindow::Tab1Click() { selectTab(1); }
void MainWindow::Tab2Click() { selectTab(2); }
void MainWindow::Tab3Click() { selectTab(3); }

void MainWindow::bringToFront(QWidget* panel)
{
    for (QWidget* p : std::initializer_list<QWidget*> {panel1, panel2, panel3, panel4})
        p->setVisible(p == panel);
    panel->raise();
    front_ = panel;
    // The keyboard starts at the page's first control, as a click on it would.
    if (auto* first = static_cast<PanelBase*>(panel)->firstControl(); first && isVisible())
        first->setFocus(Qt::OtherFocusReason);
}

void MainWindow::setTabOrder()
{
    // The tabs, then each page's controls in reading order; hidden ones are passed over.
    std::vector<QWidget*> chain(tabLabels_.begin(), tabLabels_.end());
    for (auto* panel : std::initializer_list<PanelBase*> {panel1, panel2, panel3, panel4})
        for (auto* w : panel->focusChain())
            chain.push_back(w);
    chain.push_back(backLabel_);
    for (std::size_t i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::keyPressEvent(QKeyEvent* event)
{
    const QWidget* focus = focusWidget();
    if (event->key() == Qt::Key_Escape) {
        // Escape is Stop while a job runs and Cancel on the results; both ask first.
        if (scanning_)
            stopScan();
        else if (front_ == panel4 && panel4->recovering())
            panel4->Panel4Button2Click();
        else if (front_ == panel4)
            panel4->Panel4Button3Click();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the page's default button: Start Scan on the scan pages, Preview on a
        // row of the list. The search box and the tree have their own Enter.
        if (app_->ScanActive)
            return;
        if (front_ == panel1)
            panel1->startButton->press();
        else if (front_ == panel2)
            panel2->startButton->press();
        else if (front_ == panel4 && focus == panel4->fileList)
            panel4->Panel4Button1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

std::filesystem::path MainWindow::findDataFile(std::string_view name) const
{
    std::error_code ec;
    for (const auto& dir : options_.dataDirs)
        if (auto candidate = dir / name; !dir.empty() && std::filesystem::is_regular_file(candidate, ec))
            return candidate;
    return {};
}

void MainWindow::TopButton1Click()
{
    const auto help = findDataFile("Quenwood.chm");
    if (help.empty()) {
        messenger_->ShowInfo(catalogText(catalog_, "Messages", "HelpNotFound", "Help file not found!"));
        return;
    }
    panel3->openUrl(QUrl::fromLocalFile(QString::fromStdString(help.string())));
}

void MainWindow::TopButton2Click() { showMinimized(); }

void MainWindow::TopButton3Click()
{
    if (!app_->ScanActive)
        close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A running job keeps the window, unless the program is being ended: then the job has been
    // told to stop, and goes at its next look at the run flag.
    if (app_->ScanActive && !app_->Quitting) {
        event->ignore();
        return;
    }
    // Nothing else may start while the window is torn down.
    app_->Quitting = true;
    event->accept();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shownOnce_)
        return;
    shownOnce_ = true;
    // The keyboard starts at the first control of the page in front.
    if (auto* first = static_cast<PanelBase*>(front_)->firstControl())
        first->setFocus(Qt::OtherFocusReason);
    // Probing the drives pumps events; that waits until the window is really up.
    QMetaObject::invokeMethod(this, &MainWindow::startUp, Qt::QueuedConnection);
}

void MainWindow::startUp()
{
    ShowForm();
    reportMappingsNotTaken();
}

void MainWindow::reportMappingsNotTaken()
{
    if (mappingsNotTaken_.isEmpty() || app_->Quitting)
        return;
    // Said once: a drive the user named and cannot pick would otherwise just be missing.
    QString message = catalogText(catalog_, "Drive", "NotTaken", "These drives were not added:");
    for (const auto& line : mappingsNotTaken_)
        message += QLatin1Char('\n') + line;
    messenger_->ShowInfo(message);
}

void MainWindow::DeviceChange()
{
    if (!app_->ScanActive)
        ShowForm();
}

void MainWindow::ShowForm()
{
    if (app_->ScanActive || app_->Quitting)
        return;
    // A change that arrives while the boxes are being filled runs once more afterwards,
    // never nested inside the running fill.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        refreshAgain_ = false;
        fillDriveBoxes();
    } while (refreshAgain_ && !app_->ScanActive);
    refreshing_ = false;
}

void MainWindow::rebuildDriveTable()
{
    drives_ = platform::DriveTable {};
    mappingsNotTaken_.clear();
    auto notTaken = [this](const std::string& drive, const std::string& source, const char* key, const char* english) {
        mappingsNotTaken_ << QString::fromStdString(drive) + QLatin1Char(' ') + sourceName(source)
                                 + QStringLiteral(" \u2013 ") + catalogText(catalog_, "Drive", key, english);
    };
    // A disk's partitions after its first take the free letters that follow the one it was given,
    // once every named letter is given.
    struct LaterPartition {
        std::filesystem::path source;
        platform::VolumeWindow window;
        char after = 'C';
    };
    std::vector<LaterPartition> morePartitions;
    for (const auto& mapping : options_.driveMappings) {
        const auto eq = mapping.find('=');
        if (eq == std::string::npos)
            continue;
        const auto drive = platform::normaliseDrive(mapping.substr(0, eq));
        const auto source = mapping.substr(eq + 1);
        if (drive == "A:") {
            notTaken(drive, source, "LetterA", "A: is kept for the floppy drive");
            continue;
        }
        const auto named = splitSourceName(source);
        const auto path = platform::pathFromUtf8(named.path);
        const auto look = lookAtSource(path);
        std::optional<platform::VolumeWindow> window;
        // A partition of a disk that is missing altogether is said as any missing source is, once
        // its drive is probed.
        std::error_code ec;
        if (named.partition != 0 && std::filesystem::exists(path, ec)) {
            const auto it = std::find_if(look.readable.begin(), look.readable.end(),
                                         [&](const auto& w) { return w.partition == named.partition; });
            if (it == look.readable.end()) {
                notTaken(drive, source, "NoSuchPartition", "the disk has no partition of that number holding FAT or NTFS");
                continue;
            }
            window = *it;
        } else if (named.partition == 0 && look.disk) {
            if (look.readable.empty()) {
                notTaken(drive, source, "NothingReadable", "the disk's partitions hold no FAT or NTFS file system");
                continue;
            }
            window = look.readable.front();
            for (std::size_t i = 1; i < look.readable.size(); ++i)
                morePartitions.push_back({path, look.readable[i], static_cast<char>(drive[0] + 1)});
        }
        if (!drives_.add(mapping.substr(0, eq), path, std::nullopt, window))
            notTaken(drive, source, "LetterTaken", "its letter is taken already");
    }
    for (const auto& later : morePartitions) {
        const bool already = std::any_of(drives_.entries().begin(), drives_.entries().end(), [&](const auto& e) {
            return e.source == later.source && e.window == later.window;
        });
        if (!already && drives_.addWithFreeLetter(later.source, later.window, later.after).empty())
            (void)drives_.addWithFreeLetter(later.source, later.window);
    }
    if (options_.autoDrives)
        drives_.addBlockDevices(readablePartitions);
}

void MainWindow::noteUnusable(const std::string& drive)
{
    const auto* entry = drives_.find(drive);
    if (!entry)
        return;
    const bool named = std::any_of(options_.driveMappings.begin(), options_.driveMappings.end(), [&](const auto& m) {
        return platform::normaliseDrive(m.substr(0, m.find('='))) == drive;
    });
    if (!named)
        return;  // a block device the system offers: only those holding FAT or NTFS were asked for
    std::error_code ec;
    const char* key = "NotSupported";
    const char* english = "neither FAT nor NTFS";
    if (!std::filesystem::exists(entry->source, ec)) {
        key = "SourceMissing";
        english = "no such file or device";
    } else if (!platform::openRawVolume(entry->source)) {
        key = "SourceUnreadable";
        english = "cannot be read";
    }
    mappingsNotTaken_ << QString::fromStdString(drive) + QLatin1Char(' ') + sourceName(entry->source.string())
                             + QStringLiteral(" \u2013 ") + catalogText(catalog_, "Drive", key, english);
}

void MainWindow::fillDriveBoxes()
{
    // Finished results stay as they are: only the boxes are refilled, each drive probed through
    // a volume of its own, never through the last scan's session.
    const QString picked1 = panel1->driveBox->currentText();
    const QString picked2 = panel2->driveBox->currentText();
    rebuildDriveTable();
    panel1->driveBox->clear();
    panel2->driveBox->clear();
    const auto present = drives_.logicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        QCoreApplication::processEvents();
        if (letter == 'A' || (present & (1u << (letter - 'A'))) == 0)
            continue;
        const std::string drive {letter, ':'};
        const auto kind = probeFileSystem(drives_, drive);
        const QString suffix = kindSuffix(kind);
        if (suffix.isEmpty()) {
            noteUnusable(drive);
            continue;
        }
        const QString entry = QString::fromStdString(drive) + suffix + partitionSuffix(*drives_.find(drive));
        panel1->driveBox->addItem(entry);
        panel2->driveBox->addItem(entry);
    }
    // The drive the user picked stays picked while it is still there.
    for (auto* box : {panel1->driveBox, panel2->driveBox}) {
        const auto picked = box == panel1->driveBox ? picked1 : picked2;
        const int again = picked.isEmpty() ? -1 : box->findText(picked.left(2), Qt::MatchStartsWith);
        if (box->count() > 0)
            box->setCurrentIndex(again >= 0 ? again : 0);
    }
}

void MainWindow::sendInstallStatIfPending()
{
    if (installStatPending(registry_))
        SendInstallStat(registry_, options_.statsUrl, options_.statsLink);
}

void MainWindow::startQuickScan()
{
    if (app_->ScanActive || app_->Quitting)
        return;
    sendInstallStatIfPending();
    emit quickScanRequested();
    runScan(Sender::QuickScan);
}

void MainWindow::startAdvancedScan()
{
    if (app_->ScanActive || app_->Quitting)
        return;
    emit advancedScanRequested();
    runScan(Sender::AdvancedScan);
}

void MainWindow::runScan(Sender sender)
{
    if (app_->ScanActive || app_->Quitting)
        return;
    const bool quick = sender == Sender::QuickScan;
    ScanRequest request;
    request.sender = sender;
    request.driveText = (quick ? panel1->driveBox : panel2->driveBox)->currentText().toStdString();
    if (!quick) {
        request.mode = panel2->modeBox->currentIndex() == 1 ? ScanMode::Deep : ScanMode::Quick;
        request.mask = panel2->maskEdit->text().toStdString();
        request.name = panel2->nameEdit->text().toStdString();
        request.hideOverwritten = panel2->hideOverwritten->isChecked();
    }
    auto show = [this](const CatalogText& m) { messenger_->ShowInfo(catalogText(catalog_, m.section, m.key, m.english)); };
    if (request.driveText.size() < 2 || drives_.find(request.driveText.substr(0, 2)) == nullptr) {
        show(messages::DriveNotFound);
        return;
    }
    // The drive is read from here on (its boot sector, then the whole FAT or the MFT's place):
    // the running view and the step show at once. A drive the checks refuse leaves everything
    // as it was, the last results included.
    scanning_ = true;
    setBusy(true);
    if (quick)
        panel1->beginScan();
    else
        panel2->beginScan();
    progress_->reset();
    progress_->step(sender, ScanStep::ReadFileTable);
    repaint();
    auto start = ScanSession::open(drives_, request.driveText, app_->paths);
    if (!start.session) {
        if (quick)
            panel1->abandonScan();
        else
            panel2->abandonScan();
        scanning_ = false;
        setBusy(false);
        show(start.refusal.value_or(messages::DriveNotFound));
        return;
    }
    app_->session = std::move(start.session);
    const auto report = RunScan(*app_->session, request, app_->run());
    scanning_ = false;
    if (app_->Quitting)
        return;  // the program ends: no results page, no message
    progress_->flush();
    if (quick)
        panel1->finishScan();
    else
        panel2->finishScan(report.outcome == ScanOutcome::Found);
    setBusy(false);

    switch (report.outcome) {
    case ScanOutcome::Refused:
        show(report.message);
        selectTab(scanTab_);
        return;
    case ScanOutcome::NoFinds:
        show(report.message);
        if (quick)
            panel1->Panel1Enter();
        return;
    case ScanOutcome::Found:
        break;
    }
    showResults(sender);
}

void MainWindow::showResults(Sender sender)
{
    const bool quick = sender == Sender::QuickScan;
    resultsShown_ = true;
    shutTab_ = quick ? 2 : 1;
    tabLabels_[static_cast<std::size_t>(shutTab_ - 1)]->setEnabled(false);
    showTabLooks();
    panel4->Panel4Enter(quick ? QStringLiteral("*.*") : panel2->maskEdit->text());
    backLabel_->show();
    bringToFront(panel4);
}

void MainWindow::stopScan()
{
    if (!app_->ScanActive || !scanning_)
        return;
    if (messenger_->AskYesNo(catalogText(catalog_, messages::ConfirmStop.section, messages::ConfirmStop.key,
                                         messages::ConfirmStop.english)))
        app_->ScanActive = false;
}

// Cancel on the results page: the tabs come back and show the last scan panel.
void MainWindow::leaveResults()
{
    resultsShown_ = false;
    shutTab_ = 0;
    for (auto* tab : tabLabels_)
        tab->setEnabled(true);
    showTabLooks();
    backLabel_->hide();
    if (scanTab_ == 1)
        Tab1Click();
    else
        Tab2Click();
}

void MainWindow::restoreRequested()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void MainWindow::uninstallRequested()
{
    // A running loop sees the cleared flag at its next check and returns without showing or
    // asking anything; the event loop then ends.
    app_->Quitting = true;
    app_->ScanActive = false;
    QCoreApplication::quit();
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton && isDragArea(pos))
        dragOffset_ = pos;
    QWidget::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - *dragOffset_);
    QWidget::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event)
{
    dragOffset_.reset();
    QWidget::mouseReleaseEvent(event);
}

}  // namespace tallowin::app

// The main window: captions from the catalog, tabs, the busy gate, the hover rule, dragging,
// closing, and the drive boxes.
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <fstream>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/device_watcher.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app/look.h"
#include "app_test_support.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// Looks up a QLabel child by object name. A missing label yields "<no NAME>" instead of a null
// dereference, so QCOMPARE fails with a readable value.
QString labelText(QWidget& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("<no %1>").arg(QString::fromLatin1(name));
}

// The temporary stream closes at the end of the statement, so the file is complete before the next
// line reads it; an existing file is overwritten.
void writeText(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

}  // namespace

// Checks the captions the window takes from its language catalog.
class CatalogWindowTest : public QObject {
    Q_OBJECT
private slots:
    // The catalog search path is only the empty temp folder, so no language file is found. Every
    // caption must then fall back to its built-in English text, with the colons shown here.
    void missingFileShowsEnglishWithColons()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {dir.path()}));
        // Object name of each label and the text it must show; the loop below compares them in
        // turn.
        const std::pair<const char*, const char*> expected[] = {
            {"TabLabel1", "Quick Scan"},
            {"TabLabel2", "Advanced Scan"},
            {"TabLabel3", "About"},
            {"BackLabel", "Back"},
            {"Panel1ActionLabel", "Quick Scan"},
            {"Panel1ALabel1", "Computer status"},
            {"Panel1ALabel2a", "Last Scan Date:"},
            {"Panel1ALabel3a", "Items found:"},
            {"Panel1ALabel4a", "Items recovered:"},
            {"Panel1AButton1Label", "Advanced Scan"},
            {"Panel1BStatusLabel", "Searching for recoverable files..."},
            {"Panel1BLabel1a", "Files Found:"},
            {"Panel1BLabel2a", "Documents:"},
            {"Panel1BLabel6a", "Html & other web-files:"},
            {"Panel1BLabel7a", "Other files:"},
            {"Panel1Button1Label", "Start Scan"},
            {"Panel1BButton1Label", "Stop"},
            {"Panel2DriveLabel", "Scan drive"},
            {"Panel2FNameLabel", "Search by file name"},
            {"Panel2Button1Label", "Start Scan"},
            {"Panel3Label2A", "Tallowin"},
            {"Panel3Label2B", "version 5.0"},
            {"Panel3Label5", "Select a folder where you wish to save recovered files."},
            {"Panel3Button3Label", "Save changes"},
            {"Panel4ActionLabel", "Scan Results"},
            {"Panel4ResultsLabel1", "Total files found:"},
            {"Panel4FindLabel", "Find in results:"},
            {"Panel4SelectLabel", "Select all"},
            {"Panel4DeselectLabel", "Deselect all"},
            {"Panel4Button3Label", "Cancel"},
        };
        for (const auto& [name, text] : expected)
            QCOMPARE(labelText(window, name), QString::fromUtf8(text));
        // The idle view of the advanced scan shows the statistics captions with colons.
        window.Tab2Click();
        // These statistics captions are checked only after switching to the advanced tab, the
        // advanced scan's idle view.
        QCOMPARE(labelText(window, "Panel2Label1a"), QStringLiteral("Last Scan Date:"));
        QCOMPARE(labelText(window, "Panel2Label2a"), QStringLiteral("Items found:"));

        // The fallback mask list has twelve entries, from "All files" to "Archive (rar)". The mode
        // list has two, with "Quick" selected.
        auto* masks = window.findChild<QComboBox*>(QStringLiteral("Panel2MaskBox"));
        QCOMPARE(masks->count(), 12);
        QCOMPARE(masks->itemText(0), QStringLiteral("All files"));
        QCOMPARE(masks->itemText(11), QStringLiteral("Archive (rar)"));
        auto* modes = window.findChild<QComboBox*>(QStringLiteral("Panel2ModeBox"));
        QCOMPARE(modes->count(), 2);
        QCOMPARE(modes->currentText(), QStringLiteral("Quick"));
        // The close button's tooltip is also taken from the fallback texts.
        QCOMPARE(window.findChild<QWidget*>(QStringLiteral("TopButton3"))->toolTip(), QStringLiteral("Close"));
    }

    // Language 2 with the shipped resources gives the German captions checked here.
    void captionsFollowTheLanguageFile()
    {
        TempDir dir;
        writeSetting(dir / "user.reg", "Language", 2);
        MainWindow window(isolatedOptions(dir, {resourcesDir()}));
        QCOMPARE(labelText(window, "TabLabel1"), QStringLiteral("Schnellsuche"));
        QCOMPARE(labelText(window, "Panel1ALabel2a"), QStringLiteral("Letzte Suche am:"));
        QCOMPARE(labelText(window, "Panel4FindLabel"), QStringLiteral("In Ergebnissen suchen:"));
        QCOMPARE(labelText(window, "Panel1BLabel6a"), QStringLiteral("Html & andere Web-Dateien:"));
        // The count follows its caption at ten pixels, whatever the caption's length.
        auto* caption = window.findChild<QLabel*>(QStringLiteral("Panel1BLabel1a"));
        auto* count = window.findChild<QLabel*>(QStringLiteral("Panel1BLabel1b"));
        // The German caption is longer than the English one, so this checks that the count is
        // placed 10 px past the translated caption's right edge.
        QCOMPARE(count->x(), caption->x() + caption->width() + 10);
        auto* select = window.findChild<QLabel*>(QStringLiteral("Panel4SelectLabel"));
        auto* deselect = window.findChild<QLabel*>(QStringLiteral("Panel4DeselectLabel"));
        // The same 10 px gap holds between the select and deselect links.
        QCOMPARE(select->x() + select->width(), deselect->x() - 10);
    }

    // Each row gives a language number, the tab caption its catalog gives, and the start button's
    // expected pixel size. Numbers 0, 7 and −1 all read English.Ini. Yet 7 still gets the smaller
    // 19 px caption, while 0 and −1 keep BigButtonPx.
    void languageNumberChoosesTheFile_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<int>("startPixels");
        QTest::newRow("English") << 1 << "english" << fonts::BigButtonPx;
        QTest::newRow("German") << 2 << "german" << 19;
        QTest::newRow("Spanish") << 4 << "spanish" << 17;
        QTest::newRow("zero") << 0 << "english" << fonts::BigButtonPx;
        QTest::newRow("seven") << 7 << "english" << 19;
        QTest::newRow("minus one") << -1 << "english" << fonts::BigButtonPx;
    }
    void languageNumberChoosesTheFile()
    {
        QFETCH(int, language);
        QFETCH(QString, tab);
        QFETCH(int, startPixels);
        TempDir dir;
        // Three minimal catalogs, each setting only [Drive] QuickScan, which is what TabLabel1
        // shows in these rows.
        std::filesystem::create_directory(dir / "data");
        writeText(dir / "data" / "English.ini", "[Drive]\nQuickScan=english\n");
        writeText(dir / "data" / "German.ini", "[Drive]\nQuickScan=german\n");
        writeText(dir / "data" / "Spanish.ini", "[Drive]\nQuickScan=spanish\n");
        // Through the unsigned cast, −1 is stored as 4294967295; its row expects the same results
        // as 0.
        writeSetting(dir / "user.reg", "Language", static_cast<std::uint32_t>(language));
        // Only the folder with the three test catalogs is searched.
        MainWindow window(isolatedOptions(dir, {dir / "data"}));
        QCOMPARE(labelText(window, "TabLabel1"), tab);
        // The start caption shrinks for every language number above 1, as it always did.
        QCOMPARE(window.panel2->startButton->label()->font().pixelSize(), startPixels);
    }
};

// Checks the main window's frame, tabs, busy gate, drive lists, hover rule, drag band and device
// watching.
class WindowTest : public QObject {
    Q_OBJECT
private slots:
    // The window is frameless at 860×632 with panel1 in front. The pixel probes check the grey
    // outline at the corner, the caption-coloured side and bottom borders, and the white working
    // area.
    void windowIsBorderlessAtItsSize()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        QCOMPARE(window.size(), QSize(860, 632));
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(window.windowTitle(), QStringLiteral("Tallowin"));
        QCOMPARE(window.frontPanel(), window.panel1);
        const auto& image = window.windowImage();
        QCOMPARE(image.pixelColor(0, 0), colors::OutlineGrey);
        QCOMPARE(image.pixelColor(5, 300), colors::Caption);      // side border
        QCOMPARE(image.pixelColor(400, 300), QColor(Qt::white));  // working area
        QCOMPARE(image.pixelColor(400, 600), colors::Caption);    // bottom border
    }

    // Each tab click changes the front panel and repaints the strip. The selected tab is white and
    // joined to the page, with a bold label. Unselected tabs are caption blue with white lines on
    // the left and top, and a white, non-bold label.
    void tabsShowTheirPanelsAndRepaintTheStrip()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        const auto& image = window.windowImage();
        window.Tab3Click();
        QCOMPARE(window.frontPanel(), window.panel3);
        QCOMPARE(image.pixelColor(780, 70), QColor(Qt::white));  // the selected tab joins the page
        QCOMPARE(image.pixelColor(500, 70), colors::Caption);    // unselected tabs are blue
        QCOMPARE(image.pixelColor(430, 70), QColor(Qt::white));  // with a white line on the left
        QCOMPARE(image.pixelColor(500, 56), QColor(Qt::white));  // and on top
        auto* about = window.findChild<QLabel*>(QStringLiteral("TabLabel3"));
        QVERIFY(about->font().bold());

        window.Tab2Click();
        QCOMPARE(window.frontPanel(), window.panel2);
        QCOMPARE(window.ScanTab(), 2);
        QVERIFY(!about->font().bold());
        QCOMPARE(about->palette().color(QPalette::WindowText), QColor(Qt::white));

        // With results open, both scan tabs lead to them; About still shows About.
        window.showResults(Sender::QuickScan);
        window.Tab1Click();
        QCOMPARE(window.frontPanel(), window.panel4);
        QCOMPARE(window.ScanTab(), 1);
        window.Tab3Click();
        QCOMPARE(window.frontPanel(), window.panel3);
        QCOMPARE(window.ScanTab(), 1);
    }

    // While ScanActive is set, the tab click, the close button, close(), DeviceChange and ShowForm
    // all have no visible effect. The front panel stays panel1, the window stays visible, close
    // returns false and the drive box stays empty.
    void busyWindowIgnoresTabsCloseAndDeviceChanges()
    {
        TempDir dir;
        const auto image = tallowin::test::unpackFixture("fat16.raw.gz", dir.path());
        auto options = isolatedOptions(dir, {});
        // Each mapping has the form "LETTER:=path" and gives that letter to an image file.
        options.driveMappings = {"E:=" + image.string()};
        MainWindow window(std::move(options));
        window.show();
        window.app().ScanActive = true;

        window.Tab3Click();
        QCOMPARE(window.frontPanel(), window.panel1);
        click(window.findChild<QWidget*>(QStringLiteral("TopButton3")));
        QVERIFY(window.isVisible());
        QVERIFY(!window.close());
        window.DeviceChange();
        window.ShowForm();
        QCOMPARE(window.panel1->driveBox->count(), 0);

        window.app().ScanActive = false;
        // Once the gate is clear, a device change fills the box with the one FAT16 drive.
        window.DeviceChange();
        QCOMPARE(window.panel1->driveBox->count(), 1);
        click(window.findChild<QWidget*>(QStringLiteral("TopButton3")));
        QVERIFY(!window.isVisible());
        // Closing hides the window and sets Quitting; the ShowForm afterwards then leaves the list
        // as it is.
        QVERIFY(window.app().Quitting);  // nothing else starts while the window goes
        window.ShowForm();
        QCOMPARE(window.panel1->driveBox->count(), 1);
    }

    // The mappings are given as G, A, D, H, but only D: (NTFS) and G: (FAT16) are listed, in
    // letter order. A: uses the floppy letter and H: is a zero image that is neither FAT nor NTFS.
    // Both boxes hold the same two entries with the first one selected.
    void driveBoxesListSupportedDrivesInLetterOrder()
    {
        TempDir dir;
        const auto fat16 = tallowin::test::unpackFixture("fat16.raw.gz", dir.path());
        const auto ntfs = tallowin::test::unpackFixture("ntfs3.raw.gz", dir.path());
        writeText(dir / "empty.img", std::string(4096, '\0'));
        auto options = isolatedOptions(dir, {});
        options.driveMappings = {"G:=" + fat16.string(), "A:=" + fat16.string(), "D:=" + ntfs.string(),
                                 "H:=" + (dir / "empty.img").string()};
        MainWindow window(std::move(options));
        // Finished results, and the volume they came from, are left alone by a refresh.
        platform::DriveTable scanned;
        QVERIFY(scanned.add("G:", fat16));
        // An open session on G: with one find, set up before the refresh to check that ShowForm
        // keeps it.
        window.app().session = ScanSession::open(scanned, "G:", {}).session;
        QVERIFY(window.app().session);
        const auto* session = window.app().session.get();
        Find find;
        find.name = "a.doc";
        find.locator = 2;
        (void)window.app().results().AddFind(ClassifyFile(find.name), find);
        window.ShowForm();
        QStringList entries;
        for (int i = 0; i < window.panel1->driveBox->count(); ++i)
            entries << window.panel1->driveBox->itemText(i);
        QCOMPARE(entries, (QStringList {QStringLiteral("D: (NTFS)"), QStringLiteral("G: (FAT16)")}));
        QCOMPARE(window.panel2->driveBox->count(), 2);
        QCOMPARE(window.panel1->driveBox->currentIndex(), 0);
        QCOMPARE(window.panel2->driveBox->currentIndex(), 0);
        // After ShowForm, the same session object, its find and its source file are all still in
        // place.
        QCOMPARE(window.app().session.get(), session);
        QCOMPARE(window.app().results().keyCount("DOC"), std::size_t {1});
        QCOMPARE(window.app().session->source(), fat16);
    }

    // At start the window reports, in one Form3a message, every mapping it could not add, with a
    // reason for each. A later refill stays silent.
    void drivesThatCannotBeUsedAreSaidOnceAtStart()
    {
        TempDir dir;
        const auto fat16 = tallowin::test::unpackFixture("fat16.raw.gz", dir.path());
        writeText(dir / "zeros.img", std::string(1 << 16, '\0'));
        // An exFAT boot sector: a volume of a kind the program does not read.
        std::string exfat(1 << 16, '\0');
        // An OEM name of "EXFAT   " at offset 3 and the 0x55 0xAA signature at offsets 510–511
        // make this a well-formed exFAT boot sector.
        exfat.replace(3, 8, "EXFAT   ");
        exfat[510] = '\x55';
        exfat[511] = '\xAA';
        writeText(dir / "exfat.img", exfat);
        auto options = isolatedOptions(dir, {});
        // Only the first E: mapping is usable. The rejections are F: (exFAT), G: (zeros), H:
        // (missing file), the second E: (letter taken) and A: (floppy letter). Five reasons plus
        // the heading make six lines.
        options.driveMappings = {"E:=" + fat16.string(), "F:=" + (dir / "exfat.img").string(),
                                 "G:=" + (dir / "zeros.img").string(), "H:=" + (dir / "no such.img").string(),
                                 "E:=" + (dir / "zeros.img").string(), "A:=" + fat16.string()};
        MainWindow window(std::move(options));
        // Records the text of each dialog by object name; textsOf returns what was shown under a
        // name.
        DialogAnswerer answerer;
        window.show();
        // The message comes up after show, so the check retries until it has appeared.
        QTRY_COMPARE(answerer.textsOf(QStringLiteral("Form3a")).size(), 1);
        const auto message = answerer.textsOf(QStringLiteral("Form3a")).front().split(QLatin1Char('\n'));
        QCOMPARE(message.size(), 6);
        QCOMPARE(message[0], QStringLiteral("These drives were not added:"));
        // Each line is letter, file name, an en dash with spaces, then the reason.
        const QString dash = QStringLiteral(" \u2013 ");
        QVERIFY(message.contains(QStringLiteral("A: fat16.raw") + dash + QStringLiteral("A: is kept for the floppy drive")));
        QVERIFY(message.contains(QStringLiteral("E: zeros.img") + dash + QStringLiteral("its letter is taken already")));
        QVERIFY(message.contains(QStringLiteral("F: exfat.img") + dash + QStringLiteral("neither FAT nor NTFS")));
        QVERIFY(message.contains(QStringLiteral("G: zeros.img") + dash + QStringLiteral("neither FAT nor NTFS")));
        QVERIFY(message.contains(QStringLiteral("H: no such.img") + dash + QStringLiteral("no such file or device")));
        QCOMPARE(window.panel1->driveBox->count(), 1);
        // Said once: a refill after a device change lists the same drives without a word.
        window.DeviceChange();
        // The short wait gives a second message the chance to appear before the count is checked.
        QTest::qWait(50);
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")).size(), 1);
        QCOMPARE(window.panel1->driveBox->count(), 1);
    }

    // Only one button shows its hover state at a time, and hovering the background clears it.
    void hoverRuleKeepsOneButtonLit()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        window.show();
        auto* start = window.panel1->startButton;
        auto* advanced = window.panel1->advancedButton;
        hoverOver(start);
        QVERIFY(start->hoverShown());
        hoverOver(advanced);
        QVERIFY(advanced->hoverShown());
        QVERIFY(!start->hoverShown());
        hoverOver(window.panel1->backImage());
        QVERIFY(!advanced->hoverShown());

        // On the advanced panel, the background puts Stop back only while a scan runs.
        window.Tab2Click();
        auto* stop = window.panel2->stopButton;
        // Shown by hand so it can be hovered on the idle panel.
        stop->show();
        hoverOver(stop);
        QVERIFY(stop->hoverShown());
        hoverOver(window.panel2->backImage());
        // With no scan active, hovering the background leaves Stop lit. With ScanActive set, the
        // same hover clears it.
        QVERIFY(stop->hoverShown());
        window.app().ScanActive = true;
        hoverOver(window.panel2->backImage());
        QVERIFY(!stop->hoverShown());
        // Cleared again so the window is not left in the busy state that blocks closing.
        window.app().ScanActive = false;
    }

    // The drag band covers x 0 to 784 and y 0 to 49. (784, 49) drags, (785, 10) at the help button
    // does not, and neither does (100, 50) just below the band.
    void dragBandIsTheTopLeftOfTheButtons_data()
    {
        QTest::addColumn<QPoint>("pos");
        QTest::addColumn<bool>("drags");
        QTest::newRow("top left") << QPoint(0, 0) << true;
        QTest::newRow("logo") << QPoint(100, 30) << true;
        QTest::newRow("last row left of buttons") << QPoint(784, 49) << true;
        QTest::newRow("help button") << QPoint(785, 10) << false;
        QTest::newRow("close button") << QPoint(845, 10) << false;
        QTest::newRow("below the band") << QPoint(100, 50) << false;
        QTest::newRow("tabs") << QPoint(500, 70) << false;
    }
    void dragBandIsTheTopLeftOfTheButtons()
    {
        QFETCH(QPoint, pos);
        QFETCH(bool, drags);
        // isDragArea is static, so no window is needed for these rows.
        QCOMPARE(MainWindow::isDragArea(pos), drags);
    }

    // The watcher reads a temp block-device folder and a mounts path. An empty folder emits
    // nothing within twice the settle time. After two entries appear, two quick checks produce
    // exactly one changed signal once the settle time has passed.
    void deviceWatcherReportsANewBlockDeviceOnce()
    {
        TempDir dir;
        std::filesystem::create_directory(dir / "block");
        DeviceWatcher watcher(nullptr, QString::fromStdString((dir / "block").string()),
                              QString::fromStdString((dir / "mounts").string()));
        QSignalSpy changed(&watcher, &DeviceWatcher::changed);
        watcher.checkDevices();
        QVERIFY(!changed.wait(DeviceWatcher::kSettleMs * 2));
        writeText(dir / "block" / "sdb", "");
        writeText(dir / "block" / "sdb1", "");
        watcher.checkDevices();
        watcher.checkDevices();
        QVERIFY(changed.wait(DeviceWatcher::kSettleMs * 5));
        QCOMPARE(changed.count(), 1);
    }
};

// Returns qExec's result, the number of failed tests; main adds up the results of every suite.
int runCatalogWindowTests(int argc, char** argv)
{
    CatalogWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

int runWindowTests(int argc, char** argv)
{
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "window_test.moc"

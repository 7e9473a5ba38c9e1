/*
 * Walks a MainWindow through each screen and dialog that the tour below reaches, in one chosen
 * language, and passes each to `visit` with a stop name and the widget on show. A temporary
 * settings file supplies large counts and a save folder. The drive mappings give one FAT32 image
 * and three mappings the window rejects. Panels are pushed through their scan states by calling
 * PanelProgress directly. A real quick scan then feeds the results panel and a recovery whose
 * dialogs are answered by handlers. The order matters: the start message must be answered first,
 * and the recovery pump is swapped in only around its click.
 */
#include "window_tour.h"

#include <QTest>

#include <fstream>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/dialogs.h"
#include "app/outcome_dialog.h"
#include "app/preview_window.h"
#include "app/qt_pump.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app/texts.h"
#include "app_test_support.h"
#include "engine/ntfs/ntfs_deep_scan.h"
#include "results/outcome_text.h"
#include "results/results_view.h"
#include "settings/registry_helpers.h"

namespace tallowin::app::test {
namespace {

// Counts as large as a big volume gives: every digit of them is drawn.
constexpr std::uint64_t kManyScanned = 123456789;
// Seven digits, so the found captions are drawn at full width.
constexpr std::uint64_t kManyFound = 1234567;
// Count set on each scan category and used as the base of FilesFound.
constexpr std::uint64_t kManyInCategory = 234567;
// Finds per tree item of the large store: five-digit counts in every caption.
constexpr int kFindsPerItem = 12345;

// The steps visited in this order for both the quick and the advanced scan.
constexpr std::array kSteps {ScanStep::ReadFileTable, ScanStep::ReadFolders, ScanStep::ReadRecords,
                             ScanStep::SearchClusters};

// Gives the suffix of a stop name for a step, such as "quick-running-folders". The empty return
// covers values outside the four listed.
QString stepName(ScanStep step)
{
    switch (step) {
    case ScanStep::ReadFileTable: return QStringLiteral("file-table");
    case ScanStep::ReadFolders: return QStringLiteral("folders");
    case ScanStep::ReadRecords: return QStringLiteral("records");
    case ScanStep::SearchClusters: return QStringLiteral("clusters");
    }
    return {};
}

// Every message the window shows in its information box, as the catalog gives it.
struct Message {
    // Catalog section and key that catalogText looks up; `english` is passed as the fallback text.
    const char* section;
    const char* key;
    const char* english;
};
// Texts shown one after another in the shared information box, each as its own stop.
constexpr Message kMessages[] = {
    {"Drive", "Message3", "Drive not found!"},
    {"Drive", "Message5", "The software supports only FAT and NTFS file systems!"},
    {"Drive", "Message7", "Error reading boot sector (FAT)!"},
    {"Drive", "Message8", "Error reading boot sector (NTFS)!"},
    {"Drive", "Message9", "MFT list reading error!"},
    {"Drive", "DriveGone", "The scanned drive is no longer available. Scan it again."},
    {"File", "SaveOnSource", "The save folder is on the drive being recovered. Choose a folder on another drive."},
    {"Note", "Message1", "Tallowin can not obtain required access to the drive."},
    {"Process", "NotFound1", "Found 0 deleted files on this drive!"},
    {"Process", "NotFound2", "No deleted files were found matching this search criteria!"},
    {"File", "Message15", "No such file found!"},
    {"File", "Message4", "Preview is impossible!"},
    {"File", "Message2", "No files selected!"},
    {"File", "Message13", "Folder to save restored files does not exists!"},
    {"Options", "OptionsSaved", "Options are saved!"},
    {"Messages", "HelpNotFound", "Help file not found!"},
};
// Texts shown in the yes/no box.
constexpr Message kQuestions[] = {
    {"Process", "Message2", "Are you sure you wish to cancel this operation?"},
    {"File", "Message7", "Restore selected files?"},
};

// Calls `visit` for the first pump of a recovery that shows its percentage, with the widest
// percentage there is.
struct VisitingPump final : Pump {
    // Window whose results panel is checked on every pump call.
    MainWindow& window;
    std::function<void()> visit;
    // Set on the first qualifying pump call, so `visit` runs once per recovery however many times
    // pump is called.
    bool visited = false;
    VisitingPump(MainWindow& w, std::function<void()> v) : window(w), visit(std::move(v)) {}
    // Processes pending events first, so the label reflects the recovery's latest state. It acts
    // only once the progress label is visible and has text. It then forces the widest caption,
    // "100 %", and a full-width bar before calling `visit`.
    void pump() override
    {
        QCoreApplication::processEvents();
        auto* label = window.panel4->progressLabel;
        if (visited || !label->isVisible() || label->text().isEmpty())
            return;
        visited = true;
        label->setCaption(QStringLiteral("100 %"));
        window.panel4->progressBar->setShownWidth(geometry::ProgressBarWidth);
        visit();
    }
};

// Adds finds to every item of the tree, so that each caption carries a five-digit count.
void fillEveryItem(ResultsStore& store)
{
    // Walks every item of every category group, so every tree caption gets a count.
    for (const auto& group : CategoryGroups()) {
        for (const auto& item : group.items) {
            const std::string section(item.section);
            // The list section named by kOtherListSection files under the "OTHER" key; every other
            // section uses its own name as the key.
            const Classification where {section == kOtherListSection ? std::string("OTHER") : section,
                                        categoryOfSection(section)};
            // 12345 finds per item, all with the same long folder, date and size, so rows are as
            // wide as they get.
            for (int i = 0; i < kFindsPerItem; ++i) {
                Find find;
                find.name = "Long file name number " + std::to_string(i) + "." + section;
                find.folder = "E:\\Documents and Settings\\";
                find.date = "2016/05/31";
                find.size = 123456789;
                find.locator = 2;
                (void)store.AddFind(where, std::move(find));
            }
        }
    }
    // Index 0 is left alone; every later category count gets kManyInCategory.
    for (std::size_t c = 1; c < store.CategoryCount.size(); ++c)
        store.CategoryCount[c] = kManyInCategory;
    // Six times the per-category count, the same six categories that the quick-scan stops fill.
    store.FilesFound = 6 * kManyInCategory;
}

}  // namespace

// Runs the whole tour once; `visit` is called synchronously at each stop, while that stop's state
// is on show.
void tourEveryState(int language, const std::function<void(const QString& stop, QWidget& shown)>& visit)
{
    TempDir dir;
    const auto image = tallowin::test::unpackFixture("generated/fat32-basic.img.gz", dir.path());
    // The language number picks the catalog from resourcesDir(); the counts fill the status
    // captions at their widest.
    writeSetting(dir / "user.reg", "Language", static_cast<std::uint32_t>(language));
    writeSetting(dir / "user.reg", "nFound", static_cast<std::uint32_t>(kManyFound));
    writeSetting(dir / "user.reg", "nRecovered", static_cast<std::uint32_t>(kManyFound));
    writeSetting(dir / "user.reg", "InstallStat", 1);
    {
        // Kept in its own scope, so this Registry object is destroyed before the window opens the
        // same file.
        platform::Registry registry(dir / "user.reg");
        RegWriteString(registry, RegRoot::CurrentUser, SettingsKey, "SaveDir", (dir / "saved").string());
    }
    // Besides the volume, mappings the window cannot take, which it names when it starts.
    std::filesystem::create_directories(dir / "images");
    {
        // A 64 KiB file of zeros, which is neither FAT nor NTFS.
        std::ofstream zeros(dir / "images" / "zero-filled.img", std::ios::binary);
        zeros << std::string(1 << 16, '\0');
    }
    auto options = isolatedOptions(dir, {resourcesDir()});
    // E: is the usable volume. G: is the zero image, H: is a missing file under a long path, and
    // A: uses the floppy letter. These three make up the start message.
    options.driveMappings = {"E:=" + image.string(), "G:=" + (dir / "images" / "zero-filled.img").string(),
                             "H:=" + (dir / "a folder with a long name" / "another one" / "missing.img").string(),
                             "A:=" + image.string()};
    MainWindow window(std::move(options));
    // Replaced with a no-op, so no URL is opened during the tour.
    window.panel4->openUrl = [](const QUrl&) {};
    DialogAnswerer answerer;
    bool startMessage = false;
    // The Form3a start message is the first stop of all. It is visited, then accepted so the
    // window can continue.
    answerer.answers[QStringLiteral("Form3a")] = [&](QDialog& d) {
        startMessage = true;
        visit(QStringLiteral("start-message"), d);
        d.accept();
    };
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The message appears after show, so the tour waits for it before going on.
    QTRY_VERIFY(startMessage);
    // Cleared so later Form3a dialogs, such as those of the recovery, are not handled by this
    // start handler.
    answerer.answers.clear();
    // The window's progress sink must be a PanelProgress, so the tour can drive the panels
    // directly without running a scan.
    auto* progress = dynamic_cast<PanelProgress*>(window.app().progress);
    QVERIFY(progress != nullptr);
    const auto& catalog = window.catalog();

    visit(QStringLiteral("quick"), window);
    hoverOver(window.panel1->startButton);
    visit(QStringLiteral("quick-hover"), window);
    hoverOver(window.panel1->backImage());

    // A quick scan under way, at each of its steps.
    window.setBusy(true);
    // Switches the quick panel to its running view; finishScan and Panel1Enter below return it to
    // idle.
    window.panel1->beginScan();
    // 100 percent and the full bar width give the widest progress drawing.
    progress->percent(Sender::QuickScan, 100, geometry::ProgressBarWidth);
    progress->foundTotal(Sender::QuickScan, kManyFound);
    for (int category = 1; category <= 6; ++category)
        progress->categoryCount(category, kManyInCategory);
    for (const auto step : kSteps) {
        progress->step(Sender::QuickScan, step);
        // Flushes so the step caption is on the panel before `visit` sees it.
        progress->flush();
        visit(QStringLiteral("quick-running-") + stepName(step), window);
    }
    window.panel1->finishScan();
    // Re-entering the panel restores its idle view.
    window.panel1->Panel1Enter();
    window.setBusy(false);

    // The advanced scan: idle, under way at every step (the deep scans' own texts too), and
    // idle again after a scan without finds.
    window.Tab2Click();
    visit(QStringLiteral("advanced"), window);
    window.setBusy(true);
    window.panel2->beginScan();
    progress->percent(Sender::AdvancedScan, 100, geometry::ProgressBarWidth);
    progress->scanned(Sender::AdvancedScan, kManyScanned);
    progress->foundTotal(Sender::AdvancedScan, kManyFound);
    for (const auto step : kSteps) {
        progress->step(Sender::AdvancedScan, step);
        progress->flush();
        visit(QStringLiteral("advanced-running-") + stepName(step), window);
    }
    // The deep-scan step texts are the English text plus its suffix. Each step's key becomes its
    // stop name, for example "advanced-running-" followed by the key.
    for (const auto& step : kNtfsDeepSteps) {
        progress->stepText(Sender::AdvancedScan, std::string(step.english) + std::string(step.suffix));
        progress->flush();
        visit(QStringLiteral("advanced-running-") + QString::fromLatin1(step.key.data(), step.key.size()), window);
    }
    // Passing false ends the scan with no finds, which is the state the next stop shows.
    window.panel2->finishScan(false);
    window.setBusy(false);
    visit(QStringLiteral("advanced-no-finds"), window);

    window.Tab3Click();
    visit(QStringLiteral("about"), window);

    // The results of a real scan, a recovery of them with its questions, and its progress.
    window.Tab1Click();
    // Runs a real quick scan of the E: image; the results panel must be showing afterwards.
    click(window.panel1->startButton);
    QVERIFY(window.resultsShown());
    visit(QStringLiteral("results"), window);
    auto& results = *window.panel4;
    // A "*" search lists every find before the "results-listed" stop.
    results.findEdit->setText(QStringLiteral("*"));
    results.Panel4FindButtonClick();
    visit(QStringLiteral("results-listed"), window);
    // Selects everything, so the recover button has files to restore.
    click(results.selectLabel);
    // Each dialog the recovery may open is visited, then confirmed through its Button1 when it has
    // one, otherwise accepted.
    for (const char* name : {"Form3b", "Form3c", "Form3a", "Form3e"}) {
        // `name` is captured by value; it points at a string literal, which outlives the handler.
        answerer.answers[QString::fromLatin1(name)] = [&visit, name](QDialog& d) {
            visit(QStringLiteral("recovery-") + QString::fromLatin1(name), d);
            if (auto* yes = d.findChild<ImageButton*>(QStringLiteral("Button1")))
                click(yes);
            else
                d.accept();
        };
    }
    // The recovery runs inside the click, so the visiting pump is swapped in only for that call
    // and the window's own pump is restored straight after.
    VisitingPump visiting(window, [&] { visit(QStringLiteral("recovery-running"), window); });
    auto* windowPump = window.app().pump;
    window.app().pump = &visiting;
    click(results.recoverButton);
    window.app().pump = windowPump;
    // Fails the tour if the progress label never became visible with text during the recovery.
    QVERIFY(visiting.visited);
    answerer.answers.clear();

    // Thousands of finds of every type: the largest counts the captions carry.
    fillEveryItem(window.app().results());
    results.Panel4Enter(QStringLiteral("*.*"));
    visit(QStringLiteral("results-large"), window);

    // Every dialog with every text it is given.
    auto& info = window.messenger().infoBox();
    for (const auto& m : kMessages) {
        info.setMessage(catalogText(catalog, m.section, m.key, m.english));
        info.show();
        visit(QStringLiteral("info-%1-%2").arg(QString::fromLatin1(m.section), QString::fromLatin1(m.key)), info);
        info.hide();
    }
    auto& question = window.messenger().yesNoBox();
    for (const auto& m : kQuestions) {
        question.setMessage(catalogText(catalog, m.section, m.key, m.english));
        question.show();
        visit(QStringLiteral("question-%1-%2").arg(QString::fromLatin1(m.section), QString::fromLatin1(m.key)),
              question);
        question.hide();
    }
    {
        // The closing window of a recovery with all three counts at their widest and a line for
        // every reason a file can have, long names and a rebuilt file among them.
        RecoveryTally tally;
        tally.restored = kManyFound;
        tally.incomplete = kManyFound;
        tally.notWritten = kManyFound;
        QStringList lines;
        // Steps through every reason from ReadFailed to Overwritten by its integer value, so each
        // gets one outcome line.
        for (auto reason = static_cast<int>(RestoreReason::ReadFailed);
             reason <= static_cast<int>(RestoreReason::Overwritten); ++reason) {
            RestoreResult result;
            result.reason = static_cast<RestoreReason>(reason);
            // Reasons below NothingToRead are Incomplete, Overwritten counts as Restored, and
            // every other reason is NotWritten.
            result.status = result.reason < RestoreReason::NothingToRead ? RestoreStatus::Incomplete
                            : result.reason == RestoreReason::Overwritten ? RestoreStatus::Restored
                                                                          : RestoreStatus::NotWritten;
            result.detail = "123456789";
            result.target = "Quarterly report for the board, final version (incomplete).doc";
            // Every other reason is marked rebuilt, so lines both with and without it appear.
            result.rebuilt = reason % 2 == 0;
            lines << QString::fromStdString(
                outcomeLine("Quarterly report for the board, final version.doc", result, catalog));
        }
        // The summary comes from the tally with all three counts at seven digits.
        OutcomeDialog outcome(&window, catalog, QString::fromStdString(recoverySummary(tally, catalog)), lines);
        outcome.show();
        visit(QStringLiteral("recovery-outcome"), outcome);
    }
    {
        SameDriveNote note(&window, catalog, window.registry());
        note.show();
        visit(QStringLiteral("same-drive-note"), note);
    }
    {
        CloseResultsBox box(&window, catalog);
        box.show();
        visit(QStringLiteral("close-results"), box);
    }
    {
        // The wait window is given the animation file from the resources folder.
        WaitWindow wait(&window, catalog, resourcesDir() / "Animation.gif");
        wait.show();
        visit(QStringLiteral("wait"), wait);
    }
    {
        Find find;
        find.name = "Quarterly report for the board, final version.doc";
        find.folder = "E:\\Documents and Settings\\All Users\\Shared Documents\\Reports\\2016\\";
        find.date = "2016/05/31";
        find.size = 123456789;
        // A find with a very long folder path, shown in the preview window with an empty final
        // argument.
        PreviewWindow preview(&window, catalog, {find.name, find}, {});
        preview.show();
        visit(QStringLiteral("preview"), preview);
    }
}

}  // namespace tallowin::app::test

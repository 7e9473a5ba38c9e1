// Scans through the real window on image drives: the results per category, the list of an
// item, search, selection, recovery into a save folder, Stop, and the preview window.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/dialogs.h"
#include "app/preview_window.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "engine/volume/restore_target.h"
#include "app_test_support.h"
#include "platform/host_path.h"
#include "results/result_rows.h"
#include "results/results_view.h"
#include "scan/results_store.h"
#include "settings/registry_helpers.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// One line of a volume's manifest: folder, name, size, SHA-256 and flags, tab-separated.
struct ManifestEntry {
    // Written with forward slashes and a trailing slash. The root is "/", which the folder-keeping
    // test tells apart from subfolders.
    std::string folder;  // "/Documents/2016/"
    std::string name;
    std::string sha256;
    // Parsed from the comma-separated fifth field. An empty field still yields one empty flag,
    // which no has() call here asks for.
    std::set<std::string> flags;
    // Holds an exact, case-sensitive match against the flag words the tests use, such as
    // "deleted", "intact", "dup" or "short-name".
    [[nodiscard]] bool has(const char* flag) const { return flags.contains(flag); }
};

// Reads a manifest file into entries. The first line is taken as a header and dropped. Each later
// line is split on tabs, and any line with fewer than five fields is skipped. Field 2, the size,
// is not kept: callers compare bytes through the SHA-256 and take sizes from the scan's own rows.
std::vector<ManifestEntry> readManifest(const std::filesystem::path& file)
{
    std::vector<ManifestEntry> out;
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
        const auto fields = QString::fromStdString(line).split(QLatin1Char('\t'));
        if (fields.size() < 5)
            continue;
        // Aggregate order is folder, name, sha256, flags, so fields 0, 1 and 3 land in that order
        // and field 2 is passed over.
        ManifestEntry e {fields[0].toStdString(), fields[1].toStdString(), fields[3].toStdString(), {}};
        for (const auto& flag : fields[4].split(QLatin1Char(',')))
            e.flags.insert(flag.toStdString());
        out.push_back(std::move(e));
    }
    return out;
}

// The closing message of a recovery: the counts, with a line for each file that did not simply
// come back (those in a list of their own window).
QString closingSummary(int restored, int notWritten)
{
    // For example, restored 7 and notWritten 2 give "7 file(s) restored! 2 file(s) could not be
    // written."; with notWritten 0 only the first sentence remains.
    auto text = QStringLiteral("%1 file(s) restored!").arg(restored);
    if (notWritten > 0)
        text += QStringLiteral(" %1 file(s) could not be written.").arg(notWritten);
    return text;
}

// Whether a recovery writes a find: an empty NTFS file is written as an empty file, a FAT entry
// of size 0 has nothing to write.
bool writable(const Find& find) { return find.size > 0 || find.onNtfs(); }

// Which manifest rows a quick scan lists.
bool quickFind(const ManifestEntry& e)
{
    // A quick-scan find must be a deleted non-folder. It must also carry none of the flags that
    // keep an entry out of a quick scan's reach: filtered, deep or late-entry. The tests use this
    // both as the set to recover and as a lower bound on counts.
    return e.has("deleted") && !e.has("dir") && !e.has("filtered") && !e.has("deep") && !e.has("late-entry");
}

// Counts the quick-scan finds of the manifest per category. The slots are indexed directly by the
// numeric category ClassifyFile gives the file name.
std::array<std::uint64_t, 7> expectedCategories(const std::vector<ManifestEntry>& manifest)
{
    // Seven zeroed slots. The per-category test reads slots 1 to 6 against the six groups of the
    // tree, so slot 0 is counted but never compared.
    std::array<std::uint64_t, 7> counts {};
    for (const auto& e : manifest)
        if (quickFind(e))
            ++counts[static_cast<std::size_t>(ClassifyFile(e.name).category)];
    return counts;
}

// The number in a group caption "Documents (12 files)".
std::uint64_t captionCount(const QString& caption)
{
    // Uses the last '(' so that a category name holding parentheses of its own does not confuse
    // the parse.
    const auto open = caption.lastIndexOf(QLatin1Char('('));
    // Traced: "Documents (12 files)" gives mid "12 files)", first space-separated word "12",
    // nothing to remove, then 12. "(1)" gives "1)", then "1". Text that is not a number converts
    // to 0, which Qt's toULongLong returns on failure.
    return caption.mid(open + 1).section(QLatin1Char(' '), 0, 0).remove(QLatin1Char(')')).toULongLong();
}

// The files of a save folder as (name, SHA-256), the name folded and without the "(n)" a second
// file of one name gets.
std::vector<std::pair<QString, std::string>> savedFiles(const std::filesystem::path& dir)
{
    // Each pair holds the normalised name of one file in the save folder and the hash of its
    // bytes. Only the folder's top level is read, not subfolders.
    std::vector<std::pair<QString, std::string>> out;
    // Matches a "(digits)" group that sits right before the last extension or at the very end.
    // "Report(1).doc" becomes "Report.doc" and "Notes(2)" becomes "Notes". It is static, so it is
    // compiled once for every call.
    static const QRegularExpression numbered(QStringLiteral("\\(\\d+\\)(?=\\.[^.]*$|$)"));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // The recovery's CSV report lies in the same folder. Counting it would throw off the
        // comparison of file count against writable rows.
        if (entry.path().filename().string().starts_with("tallowin-report-"))
            continue;  // the run's report, checked on its own
        // The name is case-folded after the "(n)" is removed, so the comparison in savedAsItself
        // ignores case as well as the numbering of a second file of one name.
        out.emplace_back(QString::fromStdString(entry.path().filename().string()).remove(numbered).toCaseFolded(),
                         tallowin::test::sha256File(entry.path()));
    }
    return out;
}

// The closing message's last line names the run's report, which lies in the save folder and
// holds a line for each selected row (the header besides).
void checkReportLine(const QString& text, const std::filesystem::path& saveDir, int rows)
{
    // section(sep, 1) with no end takes every line after the first. The first line is the counts
    // that closingSummary builds, and the rest must be the single sentence naming the report.
    const auto line = text.section(QLatin1Char('\n'), 1);
    const QString lead = QStringLiteral("The report of this recovery was saved as ");
    // The QVERIFY and QCOMPARE macros return from this helper on failure, not from the calling
    // test; the test is still marked as failed.
    QVERIFY2(line.startsWith(lead) && line.endsWith(QLatin1Char('.')), qPrintable(text));
    // Cuts the lead sentence off the front and chops the final '.' to get the report's path as
    // written in the message.
    const std::filesystem::path csv = line.mid(lead.size()).chopped(1).toStdString();
    // The report must be written into the save folder itself, not into a subfolder or another
    // location.
    QCOMPARE(csv.parent_path(), saveDir);
    std::ifstream in(csv, std::ios::binary);
    // Reads the whole report in binary mode so line endings are counted as they lie on disk.
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One header line plus one line per selected row. With 12 rows the report must hold 13 newline
    // characters.
    QCOMPARE(static_cast<int>(std::count(all.begin(), all.end(), '\n')), rows + 1);
}

// Whether the save folder holds `e`'s bytes under `e`'s own name; a deleted short name lost its
// first character, so there the rest of the name must match.
bool savedAsItself(const std::vector<std::pair<QString, std::string>>& files, const ManifestEntry& e)
{
    // safeFileName is the same name transformation the recovery applies to names, so the expected
    // name matches what was written; case-folded like savedFiles' names.
    const auto want = QString::fromStdString(safeFileName(e.name)).toCaseFolded();
    return std::any_of(files.begin(), files.end(), [&](const auto& file) {
        // For a "short-name" entry, both names drop their first character before comparing, since
        // a deleted short name's first character is not kept. "X" against "NOTE.TXT" compares
        // "OTE.TXT" with "OTE.TXT".
        const bool named = e.has("short-name") ? file.first.mid(1) == want.mid(1) : file.first == want;
        // A name match alone is not enough: the bytes must hash to the manifest's SHA-256, so a
        // file of the same name read from other data fails.
        return named && file.second == e.sha256;
    });
}

// Pairs a gzip fixture image under the generated fixtures with the manifest that describes its
// files.
struct Volume {
    const char* fixture;
    const char* manifest;
};

// One scanned main window per test, on its own temporary directory, registry file and unpacked
// image. Members are destroyed in reverse order, so the window goes before the temporary directory
// it uses.
struct ScanWindow {
    TempDir dir;
    std::filesystem::path image;
    std::unique_ptr<MainWindow> window;
    std::vector<ManifestEntry> manifest;
    // Collects every URL the results panel asks to open, in place of opening it. The recovery
    // tests count these to see the save folder offered once.
    std::vector<QUrl> opened;
    // Set in the constructor to a folder two levels below the temporary directory that does not
    // exist yet. Recovery must create it; the refusal test checks that it still does not exist.
    std::filesystem::path saveDir;

    // `also`: further drives mapped after E:, each an image of the fixtures as "X:=relative path".
    explicit ScanWindow(const Volume& volume, const std::vector<std::pair<std::string, std::string>>& also = {},
                        int language = 1)
    {
        // A save folder that does not exist yet, two levels deep.
        saveDir = dir / "saved" / "deeper";
        {
            // The inner block ends this Registry object's life before the window is built on the
            // same directory.
            platform::Registry registry(dir / "user.reg");
            RegWriteString(registry, RegRoot::CurrentUser, SettingsKey, "SaveDir", saveDir.string());
            // The step-text test passes 2 and expects its step texts in German; every other test
            // keeps the default 1.
            RegWriteInteger(registry, RegRoot::CurrentUser, SettingsKey, "Language", language);
        }
        // The image is unpacked into the test's own temporary directory, so a test may truncate,
        // delete or replace it without touching the fixtures.
        image = tallowin::test::unpackFixture(std::string("generated/") + volume.fixture, dir.path());
        // The manifest is read from the source tree, not from the unpacked copy, since only the
        // image is packed.
        manifest = readManifest(tallowin::test::sourceDir() / "tests/fixtures/generated" / volume.manifest);
        auto options = isolatedOptions(dir, {resourcesDir()});
        // The scanned volume is always drive E:, whichever fixture it is.
        options.driveMappings = {"E:=" + image.string()};
        for (const auto& [drive, fixture] : also) {
            // Each extra drive gets a subfolder named by its letter ("F:" gives "F"). Two drives
            // unpacked from the same archive then do not overwrite each other's image.
            std::filesystem::create_directories(dir / drive.substr(0, 1));
            const auto other = tallowin::test::unpackFixture(fixture, dir / drive.substr(0, 1));
            options.driveMappings.push_back(drive + "=" + other.string());
        }
        window = std::make_unique<MainWindow>(std::move(options));
        // The statistics report is not what these tests are about.
        RegWriteBool(window->registry(), RegRoot::CurrentUser, SettingsKey, "InstallStat", true);
        // Replaces the panel's URL opener, so the recovery's open of the save folder is recorded
        // in `opened` instead of starting another program.
        window->panel4->openUrl = [this](const QUrl& url) { opened.push_back(url); };
        window->ShowForm();
    }

    // Shorthand for the window's fourth panel, the results page all tests drive.
    ResultsPanel& results() { return *window->panel4; }

    // Lists every find of the store's sections, selects them all and recovers them; checks that
    // every file with data was written and that each intact deleted file of the manifest came
    // back with its own bytes, so a restore that read another volume cannot pass.
    void recoverAllAndCheck(DialogAnswerer& answerer)
    {
        // "*" is the search that lists every find of the store's sections into one list.
        results().findEdit->setText(QStringLiteral("*"));
        results().Panel4FindButtonClick();
        QVERIFY(results().model().rowCount() > 0);
        // Clicks the select label, then Recover; both run through the real widgets, so the
        // recovery and its closing dialog happen inside the click.
        click(results().selectLabel);
        click(results().recoverButton);
        // Must be read after the recovery returns. Files whose size is 0 and that are not on NTFS
        // are expected to be missing from it.
        const auto written = savedFiles(saveDir);
        int withData = 0;
        for (const auto& row : results().model().rows())
            withData += writable(row.row.find) ? 1 : 0;
        // One file per writable row. Duplicate names still count twice here, because the second is
        // saved with "(1)" and savedFiles keeps both.
        QCOMPARE(written.size(), static_cast<std::size_t>(withData));
        for (const auto& e : manifest)
            if (quickFind(e) && ClassifyFile(e.name).category != 6 && (e.has("intact") || e.has("empty")))
                QVERIFY2(savedAsItself(written, e), e.name.c_str());
        // Rows with nothing to write. Any such row switches the closing dialog from Form3a to
        // Form3e and adds the "could not be written" sentence.
        const int empty = results().model().rowCount() - withData;
        // The answerer records each dialog shown; the closing message is the last one.
        QVERIFY(!answerer.seen.empty());
        QCOMPARE(answerer.seen.back().name, empty > 0 ? QStringLiteral("Form3e") : QStringLiteral("Form3a"));
        QCOMPARE(answerer.seen.back().text.section(QLatin1Char('\n'), 0, 0), closingSummary(withData, empty));
        // Checks the report line last, with the row count of every selected row, written or not.
        checkReportLine(answerer.seen.back().text, saveDir, results().model().rowCount());
    }

    // Walks both levels of the category tree for the child whose UserRole+1 data equals `section`,
    // such as "TXT". It then calls the panel's click handler directly, as a click on that item
    // would.
    void selectItem(const char* section)
    {
        auto* tree = results().categoryList;
        for (int g = 0; g < tree->topLevelItemCount(); ++g)
            for (int i = 0; i < tree->topLevelItem(g)->childCount(); ++i)
                if (auto* item = tree->topLevelItem(g)->child(i);
                    item->data(0, Qt::UserRole + 1).toString() == QLatin1String(section)) {
                    results().Panel4DListItemClick(item);
                    return;
                }
        // Reached only when no child carried that section. QFAIL returns from this method and the
        // calling test goes on.
        QFAIL("no such tree item");
    }
};

// Both fixtures are unpacked from the generated folder and have a manifest of the same base name.
const Volume kNtfs {"ntfs-basic.img.gz", "ntfs-basic.manifest.tsv"};
const Volume kFat32 {"fat32-basic.img.gz", "fat32-basic.manifest.tsv"};

// The names of every find of the store.
std::set<QString> storedNames(const ResultsStore& store)
{
    // A set, so a name found twice in the store appears once. The mask test compares distinct
    // names only.
    std::set<QString> names;
    // Visits every find of the store, whatever the list currently shows.
    forEachFind(store, [&](const ListedFind& f) { names.insert(QString::fromStdString(f.row.name)); });
    return names;
}

// Unlike storedNames, this keeps the model's row order and duplicates; the sort test and the
// Unicode search test depend on both.
std::vector<QString> listedNames(const ResultsModel& model)
{
    std::vector<QString> names;
    for (const auto& row : model.rows())
        names.push_back(QString::fromStdString(row.row.name));
    return names;
}

// Calls `look` at every pump of a scan or a recovery, through the window's own pump.
struct LookingPump final : Pump {
    // The window's pump in place before this one. It is called first, so the window keeps doing
    // its normal work.
    Pump& inner;
    std::function<void()> look;
    LookingPump(Pump& pump, std::function<void()> l) : inner(pump), look(std::move(l)) {}
    // The window calls its pump during a long job; this override runs the usual pump, then lets
    // the test inspect the window in mid-run.
    void pump() override
    {
        inner.pump();
        look();
    }
};

// Runs `start` with `look` called at every pump.
void whileRunning(MainWindow& window, const std::function<void()>& look, const std::function<void()>& start)
{
    // Keeps the previous pump to restore afterwards, since `looking` lives only on this stack
    // frame.
    auto* windowPump = window.app().pump;
    LookingPump looking(*windowPump, look);
    window.app().pump = &looking;
    // Only returns after the job `start` launches has ended, so every pump of that job passes
    // through `looking`.
    start();
    // Puts the window's own pump back before `looking` goes out of scope.
    window.app().pump = windowPump;
}

}  // namespace

// Each slot builds its own ScanWindow and answerer, so no scan, setting or saved file passes from
// one test to the next. The `_data` slots feed rows to the slot of the same name.
class ScanResultsTest : public QObject {
    Q_OBJECT
private slots:
    // The About page's box, once saved, makes the results page's recovery write each file into
    // its original folder below the save folder; the setting outlives the window.
    void keptFoldersFromTheAboutPanelShapeTheRecovery()
    {
        // The FAT32 fixture is used for this test.
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        auto* about = w.window->panel3;
        w.window->Tab3Click();
        // The box starts unticked and the setting off, so the later checks show the change came
        // from this test.
        QVERIFY(!about->keepFoldersBox->isChecked());
        QVERIFY(!w.window->settings().KeepFolders);
        click(about->keepFoldersBox);
        QVERIFY(about->keepFoldersBox->isChecked());
        // Ticking the box alone does not change the setting; only the Save button writes it.
        QVERIFY(!w.window->settings().KeepFolders);  // not before Save changes
        click(about->saveButton);
        QVERIFY(w.window->settings().KeepFolders);
        // The setting is also written to the registry, which is what the second window below
        // reads.
        QVERIFY(RegReadBool(w.window->registry(), RegRoot::CurrentUser, SettingsKey, "KeepFolders"));

        // Back to the quick scan page, whose Start button lies on panel1.
        w.window->Tab1Click();
        click(w.window->panel1->startButton);
        QVERIFY(w.window->resultsShown());
        w.results().findEdit->setText(QStringLiteral("*"));
        w.results().Panel4FindButtonClick();
        click(w.results().selectLabel);
        click(w.results().recoverButton);
        int checked = 0;
        for (const auto& e : w.manifest) {
            // The search for "*" lists the six types' finds; the other files are not selected.
            if (!quickFind(e) || !e.has("intact") || e.has("short-name") || ClassifyFile(e.name).category == 6)
                continue;
            auto path = w.saveDir;
            std::string folder = e.folder;
            // volumeFolderParts takes the volume's own backslash form, so the manifest's
            // "/Documents/2016/" becomes "\Documents\2016\" before it is split.
            std::replace(folder.begin(), folder.end(), '/', '\\');
            for (const auto& part : volumeFolderParts(folder))
                path /= platform::pathFromUtf8(safeFileName(part));
            // Two deleted files of one name in one folder ("dup") are kept apart there by "(1)".
            const auto name = safeFileName(e.name);
            const auto dot = name.find('.');
            // The "(1)" goes before the first dot: "Contract.pdf" gives "Contract(1).pdf", and
            // "README" with no dot gives "(1)README".
            const auto second = dot == std::string::npos ? "(1)" + name : name.substr(0, dot) + "(1)" + name.substr(dot);
            bool found = false;
            // A "dup" entry may have been the first or the second of its name written, so either
            // candidate path with the right bytes passes.
            for (const auto& candidate : e.has("dup") ? std::vector {name, second} : std::vector {name}) {
                const auto file = path / platform::pathFromUtf8(candidate);
                found = found || (std::filesystem::is_regular_file(file) && tallowin::test::sha256File(file) == e.sha256);
            }
            QVERIFY2(found, (path / platform::pathFromUtf8(name)).c_str());
            // Counts only finds outside the root, where keeping folders makes a difference.
            checked += e.folder != "/" ? 1 : 0;
        }
        // At least five such finds must have been checked, so the test cannot pass on root files
        // alone.
        QVERIFY(checked >= 5);

        // A new window reads the box's setting back.
        const auto options = isolatedOptions(w.dir, {resourcesDir()});
        // The first window is destroyed before the second one is built on the same directory.
        w.window.reset();
        MainWindow again(options);
        QVERIFY(again.settings().KeepFolders);
        again.Tab3Click();
        // The About page fills its box from the stored setting when shown.
        QVERIFY(again.panel3->keepFoldersBox->isChecked());
    }

    void quickScanShowsTotalsPerCategory_data()
    {
        // 0 selects the NTFS fixture and 1 the FAT32 one, as in the other volume-parameterised
        // tests.
        QTest::addColumn<int>("volume");
        QTest::newRow("ntfs") << 0;
        QTest::newRow("fat32") << 1;
    }

    void quickScanShowsTotalsPerCategory()
    {
        QFETCH(int, volume);
        ScanWindow w(volume == 0 ? kNtfs : kFat32);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        QVERIFY(w.window->resultsShown());
        // After a quick scan the results panel is the one in front.
        QCOMPARE(w.window->frontPanel(), static_cast<QWidget*>(w.window->panel4));
        // Each group shows the scan's own count of its category; the manifest's finds that a
        // quick scan must reach are a lower bound the engine may exceed (late entries).
        const auto atLeast = expectedCategories(w.manifest);
        const auto& store = w.window->app().results();
        auto* tree = w.results().categoryList;
        // Exactly six groups, one for each category 1 to 6.
        QCOMPARE(tree->topLevelItemCount(), 6);
        for (int g = 0; g < 6; ++g) {
            // Group g shows category g + 1, so the first group compares against slot 1 of the
            // store and of the manifest counts.
            const auto c = static_cast<std::size_t>(g + 1);
            const auto shown = captionCount(tree->topLevelItem(g)->text(0));
            // The caption must equal the store's own count, not the manifest's.
            QCOMPARE(shown, store.CategoryCount[c]);
            // The manifest is only a lower bound: the scan may find more than the manifest's quick
            // finds.
            QVERIFY(shown >= atLeast[c]);
        }
        QCOMPARE(w.results().resultsTotal->text(), QString::number(store.FilesFound));
        // The quick scan panel's progress label reads "100%" once the scan has finished.
        QCOMPARE(w.window->panel1->progressLabel->text(), QStringLiteral("100%"));
        // The Advanced Scan tab stays shut while the results are shown.
        QVERIFY(!w.window->findChild<QWidget*>(QStringLiteral("TabLabel2"))->isEnabled());
        // A successful quick scan shows no dialog at all.
        QVERIFY(answerer.seen.empty());
    }

    void itemClickListsEveryFindWithItsColumns()
    {
        ScanWindow w(kNtfs);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        // Checks the results model against Qt's model rules for as long as it lives. Any violation
        // while items are clicked fails this test through QtTest.
        QAbstractItemModelTester tester(&w.results().model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // "TXT" is the UserRole+1 value of the text files' tree item.
        w.selectItem("TXT");
        auto& model = w.results().model();
        std::multiset<QString> listed;
        // A multiset, since two finds may share a name; presence is all that is checked.
        for (int r = 0; r < model.rowCount(); ++r)
            listed.insert(model.index(r, 0).data().toString());
        // Every deleted .txt the quick scan reaches, names in full Unicode.
        for (const char* name : {"Deleted in root.txt", "Short note.txt", "日本語メモ.txt", "Deep file.txt", "a=b.txt"})
            QVERIFY2(listed.contains(QString::fromUtf8(name)), name);
        // Stays -1 only if the name is missing, which the loop above already rules out.
        int japanese = -1;
        for (int r = 0; r < model.rowCount(); ++r)
            if (model.index(r, 0).data().toString() == QString::fromUtf8("日本語メモ.txt"))
                japanese = r;
        // The folder column shows the drive letter and a backslash path, ending in a backslash.
        QCOMPARE(model.index(japanese, ResultsModel::PathColumn).data().toString(), QStringLiteral("E:\\docs\\"));
        // The size column's text for this file is "1 kb".
        QCOMPARE(model.index(japanese, ResultsModel::SizeColumn).data().toString(), QStringLiteral("1 kb"));
        // Each row in column 0 carries an icon.
        QVERIFY(!model.index(japanese, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
        // Listing a category selects nothing; the hint counts against every find of the store, not
        // only the listed rows.
        QCOMPARE(w.results().findChild<QLabel*>(QStringLiteral("Panel4HintLabel"))->text(),
                 QStringLiteral("0 of %1 files selected for recovery").arg(w.window->app().results().FilesFound));
    }

    // Same two volumes as the per-category test: 0 is NTFS, 1 is FAT32.
    void selectAllAndRecoverWritesEveryFile_data()
    {
        QTest::addColumn<int>("volume");
        QTest::newRow("ntfs") << 0;
        QTest::newRow("fat32") << 1;
    }

    void selectAllAndRecoverWritesEveryFile()
    {
        QFETCH(int, volume);
        ScanWindow w(volume == 0 ? kNtfs : kFat32);
        // The image's hash before the scan. At the end it must be unchanged, so neither scan nor
        // recovery writes to the volume.
        const auto before = tallowin::test::sha256File(w.image);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        // Copied before the recovery, though the save folder is fixed for the window.
        const auto save = w.saveDir;
        w.results().findEdit->setText(QStringLiteral("*"));
        w.results().Panel4FindButtonClick();
        // "*" lists the store's sections; the other list has a line of its own per find.
        const auto listed = w.results().model().rowCount();
        QVERIFY(listed > 0);
        click(w.results().selectLabel);
        auto* hint = w.results().findChild<QLabel*>(QStringLiteral("Panel4HintLabel"));
        // After select-all the hint begins with the listed row count, as in "N of ...".
        QVERIFY(hint->text().startsWith(QString::number(listed) + QStringLiteral(" of ")));
        click(w.results().recoverButton);

        const auto written = savedFiles(save);
        // Every listed find is written (an empty NTFS file as an empty file); a FAT entry of
        // size 0 has no cluster to write.
        int withData = 0;
        for (const auto& row : w.results().model().rows())
            withData += writable(row.row.find) ? 1 : 0;
        QCOMPARE(written.size(), static_cast<std::size_t>(withData));
        for (const auto& e : w.manifest) {
            const bool listedBySearch =
                quickFind(e) && ClassifyFile(e.name).category != 6 && (e.has("intact") || e.has("empty"));
            if (listedBySearch)
                QVERIFY2(savedAsItself(written, e), e.name.c_str());
        }
        // A find that cannot be written is named in the closing message.
        const int empty = w.results().model().rowCount() - withData;
        QVERIFY(!answerer.seen.empty());
        // Form3e when at least one row could not be written, otherwise Form3a.
        QCOMPARE(answerer.seen.back().name, empty > 0 ? QStringLiteral("Form3e") : QStringLiteral("Form3a"));
        QCOMPARE(answerer.seen.back().text.section(QLatin1Char('\n'), 0, 0), closingSummary(withData, empty));
        checkReportLine(answerer.seen.back().text, save, w.results().model().rowCount());
        // Each row without data must appear in the dialog's details with this exact sentence.
        for (const auto& row : w.results().model().rows())
            if (!writable(row.row.find))
                QVERIFY(answerer.seen.back().details.contains(
                    QString::fromStdString(row.row.name) + QStringLiteral(" was not written: It holds no data to recover.")));
        // The save folder is offered for opening once, through the hook the window was given.
        QCOMPARE(w.opened.size(), std::size_t {1});
        // The registry counter of recovered files equals the files written, not the rows selected.
        QCOMPARE(RegReadInteger(w.window->registry(), RegRoot::CurrentUser, SettingsKey, "nRecovered"), withData);
        // While running the button acts as Stop; once the recovery ends its caption is "Recover"
        // again.
        QCOMPARE(w.results().recoverButton->caption(), QStringLiteral("Recover"));
        QCOMPARE(tallowin::test::sha256File(w.image), before);
    }

    // A save folder that fills up: the closing message counts what came out whole, and its list
    // names each other file with the reason in a sentence; no part-written file has a clean name.
    void aFullSaveFolderNamesEachFileItCouldNotTake()
    {
        // Mounting tmpfs needs root. Otherwise the test is skipped, not failed.
        if (!tallowin::test::isRoot())
            QSKIP("mounting a small file system needs root");
        ScanWindow w(kFat32);
        // The folder must exist before it can be a mount point.
        std::filesystem::create_directories(w.saveDir);
        // The guard is made before the mount is tried and armed only after the mount succeeded
        // below.
        tallowin::test::Unmount unmount {w.saveDir};
        // A 24 KiB tmpfs over the save folder, so the recovery runs out of space after a few
        // files.
        if (tallowin::test::run("mount -t tmpfs -o size=24k tmpfs " + tallowin::test::quote(w.saveDir)).status != 0)
            QSKIP("cannot mount a tmpfs here");
        unmount.mounted = true;
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        w.results().findEdit->setText(QStringLiteral("*"));
        w.results().Panel4FindButtonClick();
        click(w.results().selectLabel);
        click(w.results().recoverButton);

        QVERIFY(!answerer.seen.empty());
        const auto& closing = answerer.seen.back();
        // Some files cannot be written in full, so the closing dialog is always the Form3e kind
        // here.
        QCOMPARE(closing.name, QStringLiteral("Form3e"));
        int whole = 0;
        int short_ = 0;
        int notWritten = 0;
        for (const auto& row : w.results().model().rows()) {
            const auto name = QString::fromStdString(row.row.name);
            const auto clean = w.saveDir / safeFileName(row.row.name);
            // On FAT a size 0 entry has nothing to write and is counted as not written without
            // looking at the details.
            if (row.row.find.size == 0) {
                ++notWritten;
                continue;
            }
            // A file cut short is named with this sentence, which begins with the reason the save
            // folder gave.
            if (closing.details.contains(name + QStringLiteral(" came out incomplete: The save folder refused its bytes ("))) {
                ++short_;
                // A short file also names where it was saved, since it does not sit under its
                // clean name.
                QVERIFY2(closing.details.contains(QStringLiteral("It was saved as \"")), qPrintable(closing.details));
            } else if (closing.details.contains(name + QStringLiteral(" was not written: "))) {
                ++notWritten;
            } else {
                // A find named in neither sentence counts as whole and must exist under its clean
                // name.
                ++whole;
                QVERIFY2(std::filesystem::exists(clean), clean.c_str());
            }
        }
        // The folder must have taken some files and refused some, or this test would not show the
        // full-folder case.
        QVERIFY(whole > 0);
        QVERIFY(short_ + notWritten > 0);
        // The closing text starts with the whole count, as in "5 file(s) restored!". Its first
        // word converts to that number.
        QCOMPARE(closing.text.section(QLatin1Char(' '), 0, 0).toInt(), whole);
        // The "incomplete" sentence appears exactly when some file came out short, and is absent
        // when none did.
        QVERIFY2(closing.text.contains(QStringLiteral(" %1 file(s) came out incomplete.").arg(short_)) == (short_ > 0),
                 qPrintable(closing.text));
        // Likewise the "could not be written" sentence appears exactly when its count is above
        // zero.
        QVERIFY2(closing.text.contains(QStringLiteral(" %1 file(s) could not be written.").arg(notWritten))
                     == (notWritten > 0),
                 qPrintable(closing.text));
        // Every file under a clean name is complete: it holds as many bytes as its find.
        std::multimap<std::string, std::uint64_t> sizes;
        for (const auto& row : w.results().model().rows())
            sizes.emplace(safeFileName(row.row.name), row.row.find.size);
        for (const auto& [clean, size] : sizes)
            if (sizes.count(clean) == 1 && std::filesystem::exists(w.saveDir / clean))
                QCOMPARE(std::filesystem::file_size(w.saveDir / clean), size);
    }

    void deviceChangeLeavesTheScannedVolumeToRecover_data()
    {
        // `scanned` picks the scanned fixture (0 NTFS, 1 FAT32); `other` is the archive mapped as
        // F:.
        QTest::addColumn<int>("scanned");
        QTest::addColumn<QString>("other");
        // Two FAT32 volumes; and NTFS results with a FAT32 drive listed last.
        QTest::newRow("fat32 and fat32") << 1 << QStringLiteral("../../resources/demo/demo-fat32.img.gz");
        // A path under the fixtures' generated folder, as ScanWindow's constructor passes for E:.
        QTest::newRow("ntfs, then fat32") << 0 << QStringLiteral("generated/fat32-basic.img.gz");
    }

    void deviceChangeLeavesTheScannedVolumeToRecover()
    {
        QFETCH(int, scanned);
        QFETCH(QString, other);
        // E: is the scanned image and F: the other one, unpacked into its own "F" subfolder.
        ScanWindow w(scanned == 0 ? kNtfs : kFat32, {{"F:", other.toStdString()}});
        DialogAnswerer answerer;
        // Both mapped drives are offered.
        QCOMPARE(w.window->panel1->driveBox->count(), 2);
        // Index 0 is E:, the drive whose finds are later recovered.
        w.window->panel1->driveBox->setCurrentIndex(0);
        click(w.window->panel1->startButton);
        QVERIFY(w.window->resultsShown());
        // A stick comes or goes: the boxes are refilled, probing F: last; the results stay.
        w.window->panel2->driveBox->setCurrentIndex(1);
        // Calls the device-change handler directly, as a drive coming or going would.
        w.window->DeviceChange();
        QCOMPARE(w.window->panel1->driveBox->count(), 2);
        // The quick page still has E: and the advanced page F:, though the boxes were rebuilt.
        QVERIFY(w.window->panel1->driveBox->currentText().startsWith(QStringLiteral("E:")));
        QVERIFY(w.window->panel2->driveBox->currentText().startsWith(QStringLiteral("F:")));
        QVERIFY(w.window->resultsShown());
        // The recovery must still read E:, the scanned volume, whatever F: holds or which drive is
        // selected now.
        w.recoverAllAndCheck(answerer);
    }

    void recoverAndPreviewRefuseAVolumeThatIsGoneOrReplaced_data()
    {
        // false removes the image; true puts a different file at its path.
        QTest::addColumn<bool>("replaced");
        QTest::newRow("removed") << false;
        QTest::newRow("replaced") << true;
    }

    void recoverAndPreviewRefuseAVolumeThatIsGoneOrReplaced()
    {
        QFETCH(bool, replaced);
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        QVERIFY(w.window->resultsShown());
        // Removed after the scan ends, so the store still holds finds of a volume no longer there.
        std::filesystem::remove(w.image);
        if (replaced) {
            // Another volume now answers to the same path.
            std::filesystem::create_directories(w.dir / "other");
            const auto other = tallowin::test::unpackFixture("generated/fat32-basic.img.gz", w.dir / "other");
            // A fresh file unpacked anew now lies at the scanned path, under the same name.
            std::filesystem::rename(other, w.image);
        }
        // The finds are listed and selected as usual; only the recovery must refuse.
        w.results().findEdit->setText(QStringLiteral("*"));
        w.results().Panel4FindButtonClick();
        QVERIFY(w.results().model().rowCount() > 0);
        click(w.results().selectLabel);
        click(w.results().recoverButton);
        const QString gone = QStringLiteral("The scanned drive is no longer available. Scan it again.");
        // The refusal is a Form3a message, the last one shown.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")).back(), gone);
        // The save folder is never created, so the refusal comes before anything is written.
        QVERIFY(!std::filesystem::exists(w.saveDir));
        QVERIFY(w.opened.empty());
        // The preview reads nothing either.
        w.results().fileList->setCurrentIndex(w.results().model().index(0, 0));
        click(w.results().previewButton);
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")).back(), gone);
        // The preview window (Form1b) never opened; the same refusal was shown instead.
        QVERIFY(answerer.textsOf(QStringLiteral("Form1b")).isEmpty());
    }

    void requestToEndTheProgramStopsARunningJobAtOnce_data()
    {
        // false runs a deep advanced scan, true a recovery, as the job to be ended.
        QTest::addColumn<bool>("recovery");
        QTest::newRow("deep scan") << false;
        QTest::newRow("recovery") << true;
    }

    // "/UNINSTALL" from a second start while a job runs: the job ends at its next look at the
    // run flag, and nothing is shown or asked on the way out.
    void requestToEndTheProgramStopsARunningJobAtOnce()
    {
        QFETCH(bool, recovery);
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        // Ends the job from inside its own pump. On the third call it asks the window to quit and
        // closes it; every later call only counts up `after`.
        struct EndingPump final : Pump {
            MainWindow& window;
            int calls = 0;
            // -1 until the request, then the number of pumps the job ran after it.
            int after = -1;  // calls since the request
            explicit EndingPump(MainWindow& win) : window(win) {}
            void pump() override
            {
                if (after >= 0) {
                    ++after;
                } else if (++calls == 3) {
                    window.uninstallRequested();
                    // Closing the window is part of the request here, as the comment on this line
                    // says of the quitting application.
                    window.close();  // as the application's quit closes its windows
                    after = 0;
                }
            }
        } ending(*w.window);
        // Kept to put back after the job returns.
        auto* windowPump = w.window->app().pump;
        if (recovery) {
            click(w.window->panel1->startButton);
            w.results().findEdit->setText(QStringLiteral("*"));
            w.results().Panel4FindButtonClick();
            // The recovery gets more than five rows to work on before the pump is swapped in.
            QVERIFY(w.results().model().rowCount() > 5);
            click(w.results().selectLabel);
        } else {
            w.window->Tab2Click();
            // Index 1 of the mode box is the deep mode, as in the other deep-scan tests.
            w.window->panel2->modeBox->setCurrentIndex(1);
        }
        // Dialogs shown before the job starts are left out of the check below.
        const auto seenBefore = answerer.seen.size();
        w.window->app().pump = &ending;
        // The cast gives both branches of the conditional one pointer type.
        click(recovery ? static_cast<QWidget*>(w.results().recoverButton) : w.window->panel2->startButton);
        w.window->app().pump = windowPump;
        QCOMPARE(ending.calls, 3);
        // The job may take at most one more pump after the request before it returns.
        QVERIFY(ending.after <= 1);
        // The window is quitting and no scan is marked active any more.
        QVERIFY(w.window->app().Quitting);
        QVERIFY(!w.window->app().ScanActive);
        // Only the questions before the run began: no closing message.
        for (auto k = seenBefore; k < answerer.seen.size(); ++k)
            QVERIFY2(answerer.seen[k].name != QStringLiteral("Form3a"), qPrintable(answerer.seen[k].text));
        QVERIFY(w.opened.empty());
        // An ended deep scan shows no results.
        if (!recovery)
            QVERIFY(!w.window->resultsShown());
        // Nothing starts any more.
        click(w.window->panel2->startButton);
        QVERIFY(!w.window->app().ScanActive);
    }

    void stopDuringScanKeepsFindsSoFar()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        // A pump that presses Stop, through the real button, once something has been found.
        struct StopPump final : Pump {
            // The window whose Stop button the pump presses.
            ScanWindow& w;
            bool pressed = false;
            std::uint64_t foundAtStop = 0;
            explicit StopPump(ScanWindow& win) : w(win) {}
            void pump() override
            {
                // Lets queued events run before looking at the store, since this pump replaces the
                // window's own.
                QCoreApplication::processEvents();
                // Presses Stop once, at the first pump after anything has been found.
                if (!pressed && w.window->app().results().FilesFound > 0) {
                    pressed = true;
                    click(w.window->panel1->stopButton);
                    // Read after the click, which ran the confirmation the answerer answers, so
                    // the number is at least what was found when Stop was pressed.
                    foundAtStop = w.window->app().results().FilesFound;
                }
            }
        } stopper(w);
        auto* windowPump = w.window->app().pump;
        w.window->app().pump = &stopper;
        click(w.window->panel1->startButton);
        w.window->app().pump = windowPump;
        QVERIFY(stopper.pressed);
        // The only Form3b question is the confirmation of the cancel.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3b")),
                 QStringList {QStringLiteral("Are you sure you wish to cancel this operation?")});
        // Stopping still shows results: the finds made so far are kept.
        QVERIFY(w.window->resultsShown());
        std::uint64_t all = 0;
        for (const auto& e : w.manifest)
            all += quickFind(e) ? 1 : 0;
        const auto shown = w.results().resultsTotal->text().toULongLong();
        // The shown total is at least the count read at Stop.
        QVERIFY(shown >= stopper.foundAtStop);
        // It is below the manifest's quick finds, so the scan really ended early.
        QVERIFY(shown < all);
    }

    void searchBySubstringAndByMask()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        struct Case {
            const char* pattern;
            std::set<QString> expected;
        };
        // A substring with no "*" matches anywhere in the name, case-blind. "*" makes a mask,
        // where "LOGO.*" matches "Logo.gif" despite case.
        const Case cases[] = {
            {"report", {QStringLiteral("Quarterly report for the board, final.doc"), QStringLiteral("Fragmented report.doc")}},
            {"*.pdf", {QStringLiteral("Minutes 2016.pdf"), QStringLiteral("Contract.pdf")}},
            {"LOGO.*", {QStringLiteral("Logo.gif")}},
        };
        for (const auto& c : cases) {
            w.results().findEdit->setText(QString::fromLatin1(c.pattern));
            click(w.results().findButton);
            std::set<QString> names;
            for (const auto& row : w.results().model().rows())
                names.insert(QString::fromStdString(row.row.name));
            // The listed names must be exactly the expected set, no more.
            QVERIFY2(names == c.expected, c.pattern);
        }
        // None of these searches showed a dialog.
        QVERIFY(answerer.seen.empty());
        // Without "*" a "?" is an ordinary character of the substring: nothing matches.
        w.results().findEdit->setText(QStringLiteral("LOGO.G?F"));
        click(w.results().findButton);
        // A search with no match shows this message and leaves the list empty.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")), QStringList {QStringLiteral("No such file found!")});
        QCOMPARE(w.results().model().rowCount(), 0);
    }

    void previewShowsPicturesTextAndRefusals()
    {
        ScanWindow w(kNtfs);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        struct Shown {
            bool picture = false;
            bool failed = false;
            QString text;
        } shown;
        // Whenever the preview window opens, this records what it shows: a picture, the failure
        // label, or the text view's text. It then closes the window.
        answerer.answers[QStringLiteral("Form1b")] = [&](QDialog& d) {
            auto& preview = static_cast<PreviewWindow&>(d);
            shown.picture = !preview.pictureView()->pixmap().isNull();
            shown.failed = preview.failureLabel()->isVisible();
            shown.text = preview.textView()->isVisible() ? preview.textView()->toPlainText() : QString {};
            d.accept();
        };
        auto previewOf = [&](const QString& name) {
            // Cleared before each preview, so a preview that never opens leaves everything false
            // and empty.
            shown = {};
            w.results().findEdit->setText(name);
            w.results().Panel4FindButtonClick();
            // The search by full name must list at least that file; the first row is previewed.
            QVERIFY(w.results().model().rowCount() >= 1);
            w.results().fileList->setCurrentIndex(w.results().model().index(0, 0));
            click(w.results().previewButton);
        };
        previewOf(QString::fromUtf8("Море.png"));
        QVERIFY(shown.picture && !shown.failed);
        previewOf(QStringLiteral("Deleted in root.txt"));
        QVERIFY(!shown.picture);
        // The text view holds exactly 300 characters for this file.
        QCOMPARE(shown.text.size(), 300);
        // Refused before the window opens, so `shown` stays as cleared.
        previewOf(QStringLiteral("Panorama.bmp"));  // 1.2 MB: refused before the window opens
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")), QStringList {QStringLiteral("Preview is impossible!")});
        QVERIFY(!shown.picture && !shown.failed);
    }

    void previewOfUndecodableAndOversizedJpg()
    {
        // A store of our own: a ".jpg" whose bytes are text, and a 3 MB ".jpg".
        ScanWindow w(kNtfs);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        bool failedShown = false;
        answerer.answers[QStringLiteral("Form1b")] = [&](QDialog& d) {
            failedShown = static_cast<PreviewWindow&>(d).failureLabel()->isVisible();
            d.accept();
        };
        auto& model = w.results().model();
        // "Short note.txt" is resident text; listed under a picture name it cannot decode.
        w.results().findEdit->setText(QStringLiteral("Short note.txt"));
        w.results().Panel4FindButtonClick();
        auto rows = model.rows();
        QCOMPARE(rows.size(), std::size_t {1});
        // Copies of the one listed row: same data, new names and sizes, put back into the model to
        // be previewed.
        auto broken = rows.front();
        broken.row.name = "broken.jpg";
        auto huge = rows.front();
        huge.row.name = "huge.jpg";
        // 3 << 20 is 3145728 bytes, 3 MiB.
        huge.row.find.size = 3u << 20;
        // Replaces the list's rows directly; row 0 is broken.jpg and row 1 huge.jpg.
        model.setRows({broken, huge});
        w.results().fileList->setCurrentIndex(w.results().model().index(0, 0));
        click(w.results().previewButton);
        // The text bytes under a ".jpg" name open the preview window, which shows its failure
        // label.
        QVERIFY(failedShown);
        failedShown = false;
        w.results().fileList->setCurrentIndex(w.results().model().index(1, 0));
        click(w.results().previewButton);
        // The 3 MiB file never opens the preview window.
        QVERIFY(!failedShown);
        // Instead the one Form3a refusal is shown.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")), QStringList {QStringLiteral("Preview is impossible!")});
        // Only one preview window opened in all, the broken one.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form1b")).size(), 1);
    }

    void masksAndNamesAreListsOfCommasOrSemicolons_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("expected");
        // The FAT32 fixture's two PDFs and its one GIF.
        const QStringList pdfsAndGif {QStringLiteral("Minutes 2016.pdf"), QStringLiteral("Contract.pdf"),
                                      QStringLiteral("Logo.gif")};
        // The hint's own example form: no blank after the first comma, blanks after the others.
        QTest::newRow("commas") << "*.pdf,*.gif" << "" << pdfsAndGif;
        // Blanks around items and a trailing separator are ignored; "*.GIF" also matches
        // "Logo.gif".
        QTest::newRow("semicolons and blanks") << " *.pdf ; *.GIF ;" << "" << pdfsAndGif;
        // With a name list given, the result is exactly the named files, case-blind; the "*.doc"
        // mask adds none of its documents.
        QTest::newRow("names") << "*.doc" << "contract.pdf, logo.gif"
                               << QStringList {QStringLiteral("Contract.pdf"), QStringLiteral("Logo.gif")};
        QTest::newRow("one mask as before") << "*.pdf" << "" << QStringList {QStringLiteral("Minutes 2016.pdf"),
                                                                               QStringLiteral("Contract.pdf")};
    }

    void masksAndNamesAreListsOfCommasOrSemicolons()
    {
        QFETCH(QString, mask);
        QFETCH(QString, name);
        QFETCH(QStringList, expected);
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        w.window->Tab2Click();
        // Both fields are filled before Start on the advanced page.
        w.window->panel2->maskEdit->setText(mask);
        w.window->panel2->nameEdit->setText(name);
        click(w.window->panel2->startButton);
        QVERIFY(w.window->resultsShown());
        // Compares distinct names of everything the scan stored, not only what is listed.
        QCOMPARE(storedNames(w.window->app().results()), std::set<QString>(expected.begin(), expected.end()));
    }

    void searchIgnoresCaseBeyondAscii()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        // Lower case, upper case and a "*" mask must each find the one Cyrillic name, so case
        // folding reaches beyond ASCII.
        for (const char* pattern : {"фото", "ОТПУСКА", "*фото*"}) {
            w.results().findEdit->setText(QString::fromUtf8(pattern));
            click(w.results().findButton);
            // Exactly one row, that file.
            QCOMPARE(listedNames(w.results().model()), std::vector<QString> {QString::fromUtf8("Фото отпуска.jpg")});
        }
        // None of these searches showed a dialog.
        QVERIFY(answerer.seen.empty());
    }

    void theFirstTypeWithFindsIsListedAfterAScan()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        // After a quick scan: Word documents; after a scan for PDFs only: the PDFs.
        click(w.window->panel1->startButton);
        // After the scan a category item is already current, without any click.
        auto* item = w.results().categoryList->currentItem();
        QVERIFY(item != nullptr);
        // After a quick scan that item is "DOC".
        QCOMPARE(item->data(0, Qt::UserRole + 1).toString(), QStringLiteral("DOC"));
        const auto docs = findsOfSection(w.window->app().results(), "DOC");
        QVERIFY(!docs.empty());
        // The list holds exactly the DOC section's finds, first one first.
        QCOMPARE(w.results().model().rowCount(), static_cast<int>(docs.size()));
        QCOMPARE(w.results().model().rows().front().row.name, docs.front().name);
        // Cancel returns from the results, so a second scan can start.
        click(w.results().cancelButton);

        w.window->Tab2Click();
        w.window->panel2->maskEdit->setText(QStringLiteral("*.pdf"));
        click(w.window->panel2->startButton);
        QCOMPARE(w.results().categoryList->currentItem()->data(0, Qt::UserRole + 1).toString(), QStringLiteral("PDF"));
        // A "*.pdf" scan makes PDF current and lists its two files.
        QCOMPARE(w.results().model().rowCount(), 2);
    }

    void columnHeadsSortTheList()
    {
        ScanWindow w(kFat32);
        // Shown and exposed so the header has real geometry for the mouse clicks on its sections.
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        DialogAnswerer answerer;
        click(w.window->panel1->startButton);
        w.results().findEdit->setText(QStringLiteral("*"));
        click(w.results().findButton);
        auto& model = w.results().model();
        auto* view = w.results().fileList;
        auto* header = view->header();
        const auto storeOrder = listedNames(model);
        // More than ten rows, so the sorts have something to order.
        QVERIFY(storeOrder.size() > 10);
        // The row the user picked stays picked, wherever the sort moves it.
        const int picked = 3;
        const QString pickedName = storeOrder[picked];
        view->selectionModel()->select(model.index(picked, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        auto clickHead = [&](int column) {
            // Clicks 8 pixels inside the left edge of the section, halfway down the header.
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 8, header->height() / 2));
        };
        // True when no row sorts strictly before its predecessor. Equal neighbours are allowed, so
        // ties do not fail the check.
        auto inOrder = [&](auto before) {
            const auto& rows = model.rows();
            for (std::size_t i = 1; i < rows.size(); ++i)
                if (before(rows[i], rows[i - 1]))
                    return false;
            return true;
        };
        clickHead(ResultsModel::SizeColumn);
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return a.row.find.size < b.row.find.size; }));
        // A second click on the same head reverses the order.
        clickHead(ResultsModel::SizeColumn);  // again: the other way
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return a.row.find.size > b.row.find.size; }));
        // Front strictly larger than back, so the sizes differ and the descending check is not
        // passed by equal values alone.
        QVERIFY(model.rows().front().row.find.size > model.rows().back().row.find.size);
        clickHead(ResultsModel::DateColumn);
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return a.day < b.day; }));
        QVERIFY(model.rows().front().day < model.rows().back().day);
        clickHead(ResultsModel::NameColumn);
        // Names and paths sort with compareNatural, not plain string order.
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return compareNatural(a.row.name, b.row.name) < 0; }));
        clickHead(ResultsModel::PathColumn);
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return compareNatural(a.path, b.path) < 0; }));
        // After four sorts exactly one row is still selected, and it is the name picked at the
        // start.
        const auto selected = view->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        QCOMPARE(model.index(selected.front().row(), 0).data().toString(), pickedName);
        // Preview and Recover take the sorted rows as shown: the preview is of the picked row.
        QString previewed;
        answerer.answers[QStringLiteral("Form1b")] = [&](QDialog& d) {
            // The preview's Label1b carries the previewed file's name as its tooltip.
            previewed = d.findChild<QLabel*>(QStringLiteral("Label1b"))->toolTip();
            d.accept();
        };
        click(w.results().previewButton);
        // Some picked files may be refused for preview; the name is only compared when the window
        // opened.
        if (!answerer.textsOf(QStringLiteral("Form3a")).contains(QStringLiteral("Preview is impossible!")))
            QCOMPARE(previewed, pickedName);
        // A new listing keeps the chosen sort.
        w.results().findEdit->setText(QStringLiteral("*.doc"));
        click(w.results().findButton);
        // A new listing keeps the last chosen sort, by folder.
        QVERIFY(inOrder([](const ListRow& a, const ListRow& b) { return compareNatural(a.path, b.path) < 0; }));
    }

    void typicalNamesFitTheFileColumn()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        // Shown and exposed, so the header has its real section sizes.
        w.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        click(w.window->panel1->startButton);
        w.results().findEdit->setText(QStringLiteral("*"));
        click(w.results().findButton);
        auto* view = w.results().fileList;
        // The width the file column actually got.
        const int column = view->header()->sectionSize(ResultsModel::NameColumn);
        const QFontMetrics metrics(view->font());
        int typical = 0;
        for (const auto& row : w.results().model().rows()) {
            const QString name = QString::fromStdString(row.row.name);
            // Names of up to 24 characters are shown whole beside their icon; longer ones are
            // shortened in the middle, and their tooltip holds them whole.
            if (name.size() > 24)
                continue;
            ++typical;
            // The text width plus the icon plus 12 pixels of margin must fit the column.
            QVERIFY2(metrics.horizontalAdvance(name) + view->iconSize().width() + 12 <= column, qPrintable(name));
        }
        // More than ten names were short enough to check.
        QVERIFY(typical > 10);
        // The columns fill the list's width, the folder taking what the others leave.
        const int all = column + view->header()->sectionSize(ResultsModel::PathColumn)
                        + view->header()->sectionSize(ResultsModel::DateColumn)
                        + view->header()->sectionSize(ResultsModel::SizeColumn);
        // The four columns together fit inside the viewport.
        QVERIFY(all <= view->viewport()->width());
        // The folder column gets at least 120 pixels.
        QVERIFY(view->header()->sectionSize(ResultsModel::PathColumn) >= 120);
    }

    void rowsTellHowRecoverableTheirFindsAre()
    {
        // No scan here: a bare window whose model is filled with made-up rows.
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {resourcesDir()}));
        auto& model = window.panel4->model();
        // One "report.doc" in "E:\" with the given state and count of clusters in use by other
        // files.
        auto row = [](Recoverability state, std::uint64_t inUse) {
            Find f;
            f.name = "report.doc";
            f.folder = "E:\\";
            f.state = state;
            f.clustersInUse = inUse;
            return makeListRow({f.name, f});
        };
        // Rows 0 to 5 are in the same order as the texts below: Intact, PartlyOverwritten,
        // Overwritten, Rebuilt, Encrypted, Unknown.
        model.setRows({row(Recoverability::Intact, 0), row(Recoverability::PartlyOverwritten, 3),
                       row(Recoverability::Overwritten, 9), row(Recoverability::Rebuilt, 0),
                       row(Recoverability::Encrypted, 0), row(Recoverability::Unknown, 0)});
        const QStringList expected {
            QStringLiteral("Intact: no other file uses its clusters"),
            QStringLiteral("Partly overwritten: 3 of its clusters belong to other files now"),
            QStringLiteral("Overwritten: its clusters belong to other files now"),
            QStringLiteral("Rebuilt: its clusters were chosen around the other files"),
            QStringLiteral("Encrypted: a copy would be unreadable"),
            QStringLiteral("How much of it is left cannot be told"),
        };
        auto iconImage = [&](int r) {
            // Renders the row's icon at 16 by 16 so two icons can be compared pixel by pixel.
            return model.index(r, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
        };
        for (int r = 0; r < model.rowCount(); ++r) {
            // Every column's tooltip says it; the name's and the folder's give them whole first.
            QCOMPARE(model.index(r, ResultsModel::NameColumn).data(Qt::ToolTipRole).toString(),
                     QStringLiteral("report.doc\n") + expected[r]);
            // The size tooltip is the state text alone.
            QCOMPARE(model.index(r, ResultsModel::SizeColumn).data(Qt::ToolTipRole).toString(), expected[r]);
            // The four columns stay as they are.
            QCOMPARE(model.columnCount(), 4);
            // A mark on the icon for what is not plainly intact or unknown.
            const bool marked = r >= 1 && r <= 4;
            // The mark shows as an icon different from the intact row's.
            QCOMPARE(iconImage(r) != iconImage(0), marked);
        }
        // Overwritten rows are greyed; the others keep the list's colour.
        QCOMPARE(model.index(2, 0).data(Qt::ForegroundRole).value<QColor>(), colors::DisabledText);
        // The partly overwritten row sets no foreground at all, so the list's own colour applies.
        QVERIFY(!model.index(1, 0).data(Qt::ForegroundRole).isValid());
        QCOMPARE(iconImage(5), iconImage(0));
    }

    void hidingOverwrittenFindsIsOffUntilTicked()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        // The box lies on the advanced panel and is read before that tab is shown.
        auto* hide = w.window->panel2->hideOverwritten;
        // It starts unticked.
        QVERIFY(!hide->isChecked());
        QCOMPARE(hide->text(), QStringLiteral("Hide overwritten finds"));
        w.window->Tab2Click();
        click(w.window->panel2->startButton);
        // An advanced scan with the box unticked stores HideOverwritten as false.
        QVERIFY(!w.window->app().results().HideOverwritten);
        click(w.results().cancelButton);
        // Ticked between two scans; the next scan takes it up.
        hide->setChecked(true);
        click(w.window->panel2->startButton);
        QVERIFY(w.window->app().results().HideOverwritten);
        // The quick scan has no such choice.
        click(w.results().cancelButton);
        w.window->Tab1Click();
        click(w.window->panel1->startButton);
        // A quick scan after it stores false again, whatever the box says.
        QVERIFY(!w.window->app().results().HideOverwritten);
    }

    void whatAJobIgnoresIsShownDisabled()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        auto& window = *w.window;
        // The tab labels' common parent, so each tab can be found by name below.
        auto* tabs = window.findChild<QWidget*>(QStringLiteral("TabLabel1"))->parentWidget();
        auto tab = [&](int k) { return tabs->findChild<QWidget*>(QStringLiteral("TabLabel%1").arg(k)); };
        auto* close = window.findChild<QWidget*>(QStringLiteral("TopButton3"));
        auto* back = window.findChild<QWidget*>(QStringLiteral("BackLabel"));
        // The colour a usable button's face shows, sampled from its grab.
        const QColor green(0x48, 0xB7, 0x32);
        // Takes one pixel at (10, 10) of the widget as rendered now.
        auto face = [](QWidget* button) { return button->grab().toImage().pixelColor(10, 10); };

        int looks = 0;
        whileRunning(
            window,
            [&] {
                // Only the first pump of the scan is inspected; later pumps return at once.
                if (looks++ > 0)
                    return;
                auto* start = window.panel1->startButton;
                // The Start button is disabled and drawn as disabled.
                QVERIFY(!start->isEnabled() && start->disabledShown());
                QVERIFY(face(start) != green);
                QVERIFY(!window.panel1->driveBox->isEnabled());
                // Stop stays usable and is not drawn disabled.
                QVERIFY(window.panel1->stopButton->isEnabled() && !window.panel1->stopButton->disabledShown());
                for (int k = 1; k <= 3; ++k)
                    QVERIFY(!tab(k)->isEnabled());
                QVERIFY(!close->isEnabled());
                // The step label already shows text at the first pump.
                QVERIFY(!window.panel1->stepLabel->text().isEmpty());
            },
            [&] { click(window.panel1->startButton); });
        QVERIFY(looks > 0);
        QVERIFY(window.resultsShown());
        // Results: only the other scan's tab stays shut.
        QVERIFY(tab(1)->isEnabled() && !tab(2)->isEnabled() && tab(3)->isEnabled());
        QVERIFY(close->isEnabled());
        // Start's face is green again once the scan is over.
        QCOMPARE(face(window.panel1->startButton), green);  // the Part's colour again

        w.results().findEdit->setText(QStringLiteral("*"));
        click(w.results().findButton);
        click(w.results().selectLabel);
        looks = 0;
        whileRunning(
            window,
            [&] {
                // Only the first pump is looked at, and only if the progress bar already shows
                // then; otherwise the recovery is not inspected.
                if (looks++ > 0 || !w.results().progressBar->isVisible())
                    return;
                for (auto* button : {w.results().previewButton, w.results().cancelButton})
                    QVERIFY(!button->isEnabled() && button->disabledShown());
                // The Recover button stays enabled during the recovery, as it acts as Stop.
                QVERIFY(w.results().recoverButton->isEnabled());  // it is Stop now
                for (int k = 1; k <= 3; ++k)
                    QVERIFY(!tab(k)->isEnabled());
                // The close button and the back label are both disabled while recovering.
                QVERIFY(!close->isEnabled() && !back->isEnabled());
            },
            [&] { click(w.results().recoverButton); });
        QVERIFY(looks > 0);
        // After the recovery Preview is usable again and drawn green.
        QVERIFY(w.results().previewButton->isEnabled() && !w.results().previewButton->disabledShown());
        QCOMPARE(face(w.results().previewButton), green);
        QVERIFY(tab(1)->isEnabled() && !tab(2)->isEnabled() && tab(3)->isEnabled());
        QVERIFY(close->isEnabled() && back->isEnabled());
    }

    void theStepShowsFromTheFirstReadInTheLanguage_data()
    {
        // 1 is FAT32, 0 NTFS; `deep` picks the advanced deep scan; `steps` is the exact sequence
        // of texts the label must show.
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("deep");
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("fat quick") << 1 << false
                                   << QStringList {QStringLiteral("Dateitabelle wird gelesen"),
                                                   QStringLiteral("Ordner werden gelesen")};
        QTest::newRow("ntfs quick") << 0 << false
                                    << QStringList {QStringLiteral("Dateitabelle wird gelesen"),
                                                    QStringLiteral("Dateieinträge werden geprüft")};
        QTest::newRow("fat deep") << 1 << true
                                  << QStringList {QStringLiteral("Dateitabelle wird gelesen"),
                                                  QStringLiteral("Alle Cluster werden nach Ordnern durchsucht")};
        // The NTFS deep scan shows four numbered steps after reading the file table.
        QTest::newRow("ntfs deep") << 0 << true
                                   << QStringList {QStringLiteral("Dateitabelle wird gelesen"),
                                                   QStringLiteral("MFT-Einträge suchen (1/4)"),
                                                   QStringLiteral("MFT-Einträge lesen (2/4)"),
                                                   QStringLiteral("Ordner suchen (3/4)"),
                                                   QStringLiteral("Dateien suchen (4/4)")};
    }

    void theStepShowsFromTheFirstReadInTheLanguage()
    {
        QFETCH(int, volume);
        QFETCH(bool, deep);
        QFETCH(QStringList, steps);
        // Language 2 in the registry gives the German texts that the data rows expect.
        ScanWindow w(volume == 0 ? kNtfs : kFat32, {}, 2);
        DialogAnswerer answerer;
        auto& window = *w.window;
        const bool advanced = deep;
        if (advanced) {
            window.Tab2Click();
            window.panel2->modeBox->setCurrentIndex(1);
        }
        // What the label shows: each text it is painted with (the window paints the first step
        // before it reads the drive), and what a look at every pump finds in it.
        QStringList seen;
        // The advanced page shows its steps in its status label, the quick page in its step label.
        TextLabel* label = advanced ? window.panel2->statusLabel : window.panel1->stepLabel;
        auto note = [&] {
            // Adds the label's text only when it is visible, not empty and different from the last
            // text noted, so repeats collapse into one entry.
            if (label->isVisible() && !label->text().isEmpty() && (seen.isEmpty() || seen.back() != label->text()))
                seen << label->text();
        };
        // Notes the label's text on every paint of it, catching a step that is painted but
        // replaced before the next pump.
        struct PaintWatch final : QObject {
            std::function<void()> onPaint;
            bool eventFilter(QObject*, QEvent* event) override
            {
                if (event->type() == QEvent::Paint)
                    onPaint();
                // Returns false, so the paint still reaches the label.
                return false;
            }
        } watch;
        watch.onPaint = note;
        // Installed before the window is shown, so the first paint is caught too.
        label->installEventFilter(&watch);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Texts are noted both on paint and at every pump while the scan runs.
        whileRunning(window, note, [&] { click(advanced ? window.panel2->startButton : window.panel1->startButton); });
        // Removed before `watch` leaves scope at the end of the test.
        label->removeEventFilter(&watch);
        // The whole sequence must match exactly, starting with the first step.
        QCOMPARE(seen, steps);
    }

    void aRefusedDriveLeavesThePanelAsItWas()
    {
        // An NTFS volume cut after its boot sectors: its checks fail once its MFT is looked for.
        ScanWindow w(kNtfs);
        // 8192 bytes keep the boot sectors and cut off the rest of the volume.
        std::filesystem::resize_file(w.image, 8192);
        DialogAnswerer answerer;
        auto& window = *w.window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        click(window.panel1->startButton);
        // Exactly one Form3a message is shown for the refused drive.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3a")).size(), 1);
        QVERIFY(!window.resultsShown());
        // The quick panel shows its statistics again, not its progress.
        QVERIFY(window.panel1->statistics->isVisible());
        QVERIFY(!window.panel1->progress->isVisible());
        QVERIFY(window.panel1->startButton->isEnabled() && !window.panel1->startButton->disabledShown());
        QVERIFY(window.panel1->driveBox->isEnabled());
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("TabLabel2"))->isEnabled());
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("TopButton3"))->isEnabled());
        // No scan session is left behind.
        QVERIFY(!window.app().session);

        // The advanced page keeps its idle counters too.
        window.Tab2Click();
        QVERIFY(window.panel2->label1a->isVisible());
        // The advanced page's idle caption, to compare after a refused start.
        const QString caption = window.panel2->label1a->text();
        click(window.panel2->startButton);
        QVERIFY(window.panel2->label1a->isVisible());
        // The refused start leaves the caption as it was.
        QCOMPARE(window.panel2->label1a->text(), caption);
        QVERIFY(!window.panel2->stopButton->isVisible());
        // The stop button stays hidden and the mask field stays editable.
        QVERIFY(window.panel2->maskEdit->isEnabled());
    }

    void advancedScanWithMaskAndInDeepMode()
    {
        ScanWindow w(kFat32);
        DialogAnswerer answerer;
        w.window->Tab2Click();
        auto* panel = w.window->panel2;
        panel->maskEdit->setText(QStringLiteral("*.pdf"));
        click(panel->startButton);
        QVERIFY(w.window->resultsShown());
        // The FAT32 fixture holds two PDFs.
        QCOMPARE(w.results().resultsTotal->text(), QStringLiteral("2"));
        // The Quick Scan tab stays shut; Cancel (answered yes) brings the advanced panel back.
        QVERIFY(!w.window->findChild<QWidget*>(QStringLiteral("TabLabel1"))->isEnabled());
        click(w.results().cancelButton);
        // Cancel asks once (Form3d); the answerer's yes takes the window back to the advanced
        // panel.
        QCOMPARE(answerer.textsOf(QStringLiteral("Form3d")).size(), 1);
        QVERIFY(!w.window->resultsShown());
        QCOMPARE(w.window->frontPanel(), static_cast<QWidget*>(panel));

        // The deep mode: whatever the deep engine finds, the scan ends and the panel is idle
        // again or shows the results; nothing is left running.
        panel->modeBox->setCurrentIndex(1);
        // An empty mask for the deep scan.
        panel->maskEdit->clear();
        click(panel->startButton);
        QVERIFY(!w.window->app().ScanActive);
        // An empty mask is replaced by "*.*" when the scan starts.
        QCOMPARE(panel->maskEdit->text(), QStringLiteral("*.*"));
        // Either outcome is accepted; with no finds there must be this message and an idle panel.
        if (!w.window->resultsShown()) {
            QCOMPARE(answerer.seen.back().text,
                     QStringLiteral("No deleted files were found matching this search criteria!"));
            QVERIFY(panel->label1a->isHidden());
            QVERIFY(panel->startButton->isEnabled());
        }
    }
};

// Runs every slot of the class with the given command-line arguments. qExec returns 0 when all
// tests pass and a non-zero value otherwise.
int runScanResultsTests(int argc, char** argv)
{
    ScanResultsTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "scan_results_test.moc"

// Pictures of every panel and dialog, for looking at the window as a user does. Runs only
// when TALLOWIN_SCREENSHOT_DIR names a folder; TALLOWIN_SCREENSHOT_LANG picks the language.
#include <QDir>
#include <QTest>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/dialogs.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app_test_support.h"
#include "test_suites.h"
#include "window_tour.h"

namespace tallowin::app::test {

class Screenshots : public QObject {
    Q_OBJECT
private slots:
    // Each private slot is run by QTest::qExec as one test case, in declaration order.
    void grabEveryPanelAndDialog()
    {
        const QString out = qEnvironmentVariable("TALLOWIN_SCREENSHOT_DIR");
        // An unset or empty variable skips the case, so ordinary test runs write no files.
        if (out.isEmpty())
            QSKIP("TALLOWIN_SCREENSHOT_DIR is not set");
        // mkpath also creates missing parent folders; its result is not checked here, and a folder
        // that cannot be made shows up as a failed save below.
        QDir().mkpath(out);
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so
        // language 0 is used by default.
        const int language = qEnvironmentVariableIntValue("TALLOWIN_SCREENSHOT_LANG");
        // For example, out "/tmp/shots" with language 2 gives the prefix "/tmp/shots/lang2-".
        const QString prefix = QStringLiteral("%1/lang%2-").arg(out).arg(language);
        // The stops the layout test measures, each saved as it is shown.
        int saved = 0;
        tourEveryState(language, [&](const QString& stop, QWidget& shown) {
            // A short wait lets the widget finish painting before it is grabbed.
            QTest::qWait(30);
            // The counter is padded to two digits, so the third stop becomes "lang2-03-<stop>.png"
            // and the files sort in tour order.
            QVERIFY(shown.grab().save(prefix + QStringLiteral("%1-").arg(++saved, 2, 10, QLatin1Char('0')) + stop
                                      + QStringLiteral(".png")));
        });
    }

    void grabScanResultsAndPreview()
    {
        const QString out = qEnvironmentVariable("TALLOWIN_SCREENSHOT_DIR");
        if (out.isEmpty())
            QSKIP("TALLOWIN_SCREENSHOT_DIR is not set");
        QDir().mkpath(out);
        TempDir dir;
        // The NTFS fixture is unpacked into the temporary folder and mapped as drive E:, which
        // gives the quick scan a disk to read.
        const auto ntfs = tallowin::test::unpackFixture("generated/ntfs-basic.img.gz", dir.path());
        auto options = isolatedOptions(dir, {resourcesDir()});
        options.driveMappings = {"E:=" + ntfs.string()};
        MainWindow window(std::move(options));
        // openUrl is replaced by a handler that ignores its URL.
        window.panel4->openUrl = [](const QUrl&) {};
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.ShowForm();
        DialogAnswerer answerer;
        const QString prefix = out + QStringLiteral("/scan-");
        auto save = [&](QWidget& widget, const QString& name) {
            QVERIFY(widget.grab().save(prefix + name + QStringLiteral(".png")));
        };
        // The shots are taken in a fixed order, and later steps depend on the results tree that
        // this scan fills.
        click(window.panel1->startButton);
        save(window, QStringLiteral("1-results"));
        auto* tree = window.panel4->categoryList;
        // The fourth child of the first top-level category is chosen, so which item appears
        // depends on the fixture's contents.
        window.panel4->Panel4DListItemClick(tree->topLevelItem(0)->child(3));
        save(window, QStringLiteral("2-text-item"));
        answerer.answers[QStringLiteral("Form1b")] = [&](QDialog& d) {
            // The number comes from how many dialogs the answerer has seen so far, so each preview
            // gets its own file name.
            save(d, QStringLiteral("3-preview-") + QString::number(answerer.seen.size()));
            d.accept();
        };
        // For each name, the list is filtered, its first row is made current and Preview is
        // pressed, which raises Form1b once per file.
        for (const char* name : {"Море.png", "Deleted in root.txt", "Song.mp3"}) {
            window.panel4->findEdit->setText(QString::fromUtf8(name));
            window.panel4->Panel4FindButtonClick();
            window.panel4->fileList->setCurrentIndex(window.panel4->model().index(0, 0));
            click(window.panel4->previewButton);
        }
        // This answer is registered before recovery starts, so the message that recovery ends with
        // is saved and closed.
        answerer.answers[QStringLiteral("Form3a")] = [&](QDialog& d) {
            save(d, QStringLiteral("4-final-message"));
            d.accept();
        };
        // The pattern "*" lists every file again before the selection label is clicked.
        window.panel4->findEdit->setText(QStringLiteral("*"));
        window.panel4->Panel4FindButtonClick();
        click(window.panel4->selectLabel);
        save(window, QStringLiteral("5-selected"));
        click(window.panel4->recoverButton);
    }
};

int runScreenshots(int argc, char** argv)
{
    Screenshots test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "screenshots.moc"

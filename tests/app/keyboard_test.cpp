// The window without a mouse: Tab walks every page's controls in reading order, Enter presses
// the default button of a page or a dialog, Escape is Cancel, No or Stop, and assistive
// technology sees the painted buttons as buttons named by their captions.
#include <QAccessible>
#include <QTest>
#include <QTimer>

#include "app/about_panel.h"
#include "app/advanced_scan_panel.h"
#include "app/dialogs.h"
#include "app/outcome_dialog.h"
#include "app/quick_scan_panel.h"
#include "app/results_panel.h"
#include "app_test_support.h"
#include "settings/registry_helpers.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// Where a key typed into a window goes: its control with the keyboard, else the window itself.
QWidget* keyTarget(QWidget& top) { return top.focusWidget() ? top.focusWidget() : &top; }

QString focusName(QWidget& top)
{
    const QWidget* w = top.focusWidget();
    return w ? w->objectName() : QStringLiteral("<none>");
}

// The object names Tab reaches, one key at a time.
QStringList tabWalk(QWidget& top, int steps)
{
    QStringList names;
    for (int i = 0; i < steps; ++i) {
        QTest::keyClick(keyTarget(top), Qt::Key_Tab);
        names << focusName(top);
    }
    return names;
}

void pressKeyWhenOpen(QDialog& dialog, Qt::Key key)
{
    QTimer::singleShot(0, &dialog, [&dialog, key] {
        QTRY_VERIFY(dialog.isVisible());
        QTest::keyClick(keyTarget(dialog), key);
    });
}

struct KeyWindow {
    TempDir dir;
    std::unique_ptr<MainWindow> window;

    KeyWindow()
    {
        const auto image = tallowin::test::unpackFixture("generated/fat32-basic.img.gz", dir.path());
        auto options = isolatedOptions(dir, {resourcesDir()});
        options.driveMappings = {"E:=" + image.string()};
        window = std::make_unique<MainWindow>(std::move(options));
        RegWriteBool(window->registry(), RegRoot::CurrentUser, SettingsKey, "InstallStat", true);
        RegWriteString(window->registry(), RegRoot::CurrentUser, SettingsKey, "SaveDir", (dir / "saved").string());
        window->panel4->openUrl = [](const QUrl&) {};
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        window->ShowForm();
    }
};

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void tabWalksEveryPageInReadingOrder()
    {
        KeyWindow w;
        auto& window = *w.window;
        // Each page starts at its first control; Tab goes through the tabs and the page's
        // controls, leaving out what is hidden, and comes back round.
        QCOMPARE(focusName(window), QStringLiteral("Panel1DriveBox"));
        QCOMPARE(tabWalk(window, 6), (QStringList {"Panel1Button1", "Panel1AButton1", "TabLabel1", "TabLabel2", "TabLabel3",
                                          "Panel1DriveBox"}));

        QTest::keyClick(keyTarget(window), Qt::Key_Backtab);
        QCOMPARE(focusName(window), QStringLiteral("TabLabel3"));
        QTest::keyClick(keyTarget(window), Qt::Key_Backtab);
        QTest::keyClick(keyTarget(window), Qt::Key_Return);  // "Advanced Scan"
        QCOMPARE(window.frontPanel(), static_cast<QWidget*>(window.panel2));
        QCOMPARE(focusName(window), QStringLiteral("Panel2DriveBox"));
        QCOMPARE(tabWalk(window, 7), (QStringList {"Panel2ModeBox", "Panel2MaskEdit", "Panel2MaskBox", "Panel2Edit1",
                                          "Panel2HideOverwritten", "Panel2Button1", "TabLabel1"}));

        window.Tab3Click();
        QCOMPARE(focusName(window), QStringLiteral("Panel3Edit1"));
        QCOMPARE(tabWalk(window, 5),
                 (QStringList {"Panel3Button2", "Panel3KeepFolders", "Panel3Button3", "Panel3Label4B", "TabLabel1"}));

        DialogAnswerer answerer;
        window.Tab1Click();
        click(window.panel1->startButton);
        QVERIFY(window.resultsShown());
        QCOMPARE(focusName(window), QStringLiteral("Panel4DList"));
        // The Advanced Scan tab is shut while results are shown: Tab passes it over.
        QCOMPARE(tabWalk(window, 12), (QStringList {"Panel4FList", "Panel4FindEdit", "Panel4FindButton", "Panel4SelectLabel",
                                           "Panel4DeselectLabel", "Panel4Button1", "Panel4Button2", "Panel4Button3",
                                           "BackLabel", "TabLabel1", "TabLabel3", "Panel4DList"}));
    }

    void enterStartsAScanAndEscapeCancelsTheResults()
    {
        KeyWindow w;
        auto& window = *w.window;
        DialogAnswerer answerer;
        QString asked;
        answerer.answers[QStringLiteral("Form3d")] = [&](QDialog& d) {
            asked = d.objectName();
            QTest::keyClick(keyTarget(d), Qt::Key_Escape);  // No: the results stay
        };
        QCOMPARE(focusName(window), QStringLiteral("Panel1DriveBox"));
        QTest::keyClick(keyTarget(window), Qt::Key_Return);
        QVERIFY(window.resultsShown());
        QVERIFY(window.panel4->model().rowCount() > 0);

        // Enter on a row of the list previews it.
        bool previewed = false;
        answerer.answers[QStringLiteral("Form1b")] = [&](QDialog& d) {
            previewed = true;
            QTest::keyClick(keyTarget(d), Qt::Key_Return);  // its OK
        };
        window.panel4->fileList->setFocus();
        window.panel4->fileList->setCurrentIndex(window.panel4->model().index(0, 0));
        QTest::keyClick(window.panel4->fileList, Qt::Key_Return);
        QVERIFY(previewed);

        QTest::keyClick(keyTarget(window), Qt::Key_Escape);
        QCOMPARE(asked, QStringLiteral("Form3d"));
        QVERIFY(window.resultsShown());
        answerer.answers[QStringLiteral("Form3d")] = [&](QDialog& d) {
            QTest::keyClick(keyTarget(d), Qt::Key_Tab);  // from No round to Yes
            QCOMPARE(d.focusWidget(), static_cast<QWidget*>(static_cast<CloseResultsBox&>(d).yesButton()));
            QTest::keyClick(keyTarget(d), Qt::Key_Return);
        };
        QTest::keyClick(keyTarget(window), Qt::Key_Escape);
        QVERIFY(!window.resultsShown());
    }

    void dialogsTakeEnterAndEscape_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("yes");
        QTest::newRow("Enter") << static_cast<int>(Qt::Key_Return) << true;
        QTest::newRow("keypad Enter") << static_cast<int>(Qt::Key_Enter) << true;
        QTest::newRow("Escape") << static_cast<int>(Qt::Key_Escape) << false;
    }
    void dialogsTakeEnterAndEscape()
    {
        QFETCH(int, key);
        QFETCH(bool, yes);
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        window.show();
        // The question confirms what was asked for: Enter is Yes.
        pressKeyWhenOpen(window.messenger().yesNoBox(), static_cast<Qt::Key>(key));
        QCOMPARE(window.messenger().AskYesNo(QStringLiteral("Restore selected files?")), yes);
        // Closing the results loses them: Enter is the green No there, like Escape.
        CloseResultsBox close(&window, window.catalog());
        pressKeyWhenOpen(close, static_cast<Qt::Key>(key));
        close.exec();
        QCOMPARE(close.answer(), QuestionDialog::kUnanswered);
        // A message goes with either key.
        pressKeyWhenOpen(window.messenger().infoBox(), static_cast<Qt::Key>(key));
        window.messenger().ShowInfo(QStringLiteral("Options are saved!"));
        QVERIFY(!window.messenger().infoBox().isVisible());
        // So does a recovery's closing window with its list, the keyboard on its OK.
        OutcomeDialog outcome(&window, window.catalog(), QStringLiteral("1 file(s) restored!"),
                              {QStringLiteral("a.doc was not written: It holds no data to recover.")});
        QTimer::singleShot(0, &outcome, [&] {
            QCOMPARE(outcome.focusWidget(), outcome.findChild<QWidget*>(QStringLiteral("Button1")));
            QTest::keyClick(outcome.focusWidget(), static_cast<Qt::Key>(key));
        });
        QTimer::singleShot(2000, &outcome, [&] { outcome.done(-1); });
        QCOMPARE(outcome.exec(), yes ? int(QDialog::Accepted) : int(QDialog::Rejected));
    }

    void paintedControlsAreNamedButtonsAndLinks()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        window.show();
        struct Case {
            QWidget* widget;
            QAccessible::Role role;
            const char* name;
        };
        const Case cases[] = {
            {window.panel1->startButton, QAccessible::Button, "Start Scan"},
            {window.panel4->recoverButton, QAccessible::Button, "Recover"},
            {window.panel4->selectLabel, QAccessible::Link, "Select all"},
            {window.findChild<QWidget*>(QStringLiteral("TabLabel2")), QAccessible::Link, "Advanced Scan"},
            {window.findChild<QWidget*>(QStringLiteral("TopButton3")), QAccessible::Button, "Close"},
        };
        for (const auto& c : cases) {
            auto* face = QAccessible::queryAccessibleInterface(c.widget);
            QVERIFY2(face != nullptr, c.name);
            QCOMPARE(face->role(), c.role);
            QCOMPARE(face->text(QAccessible::Name), QString::fromUtf8(c.name));
        }
        // Pressed through it, a button does what a click does.
        int started = 0;
        connect(window.panel1, &QuickScanPanel::advancedClicked, this, [&] { ++started; });
        auto* advanced = QAccessible::queryAccessibleInterface(window.panel1->advancedButton);
        advanced->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(started, 1);
    }
};

int runKeyboardTests(int argc, char** argv)
{
    KeyboardTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "keyboard_test.moc"

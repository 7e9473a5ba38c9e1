// The program's dialogs: the yes/no question and its answer, the same-drive note, the wait
// window's animation, and the About panel and help button that report through them.
#include <QCheckBox>
#include <QLabel>
#include <QMovie>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "app/about_panel.h"
#include "app/dialogs.h"
#include "app_test_support.h"
#include "settings/registry_helpers.h"
#include "test_suites.h"

namespace tallowin::app::test {
namespace {

// Runs `step` once the modal dialog that is about to open has opened.
void whenOpen(QDialog& dialog, std::function<void()> step)
{
    // A zero-delay timer fires only once an event loop runs, which for a modal dialog is the loop
    // that exec() starts, so the step runs inside the dialog's own loop. Using the dialog as the
    // context drops the timer if the dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, step = std::move(step)] {
        QTRY_VERIFY(dialog.isVisible());
        step();
    });
}

QString shownText(QDialog& dialog)
{
    // Requires a child QLabel named InfoLabel.
    return dialog.findChild<QLabel*>(QStringLiteral("InfoLabel"))->text();
}

}  // namespace

class DialogTest : public QObject {
    Q_OBJECT
private slots:
    void askYesNoTellsYesFromNoAndClose()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        auto& box = window.messenger().yesNoBox();
        // Each case is one way of ending the question, with the result AskYesNo must give for it.
        struct Case {
            const char* name;
            std::function<void()> answer;
            bool expected;
        };
        const Case cases[] = {
            {"yes", [&] { click(box.yesButton()); }, true},
            {"no", [&] { click(box.noButton()); }, false},
            {"closed", [&] { box.reject(); }, false},
            {"yes again", [&] { click(box.yesButton()); }, true},
            {"closed after yes", [&] { box.close(); }, false},
        };
        for (const auto& c : cases) {
            int answerWhileShown = -1;
            whenOpen(box, [&] {
                // An earlier Yes never leaks into the next question.
                answerWhileShown = box.answer();
                c.answer();
            });
            // AskYesNo blocks in the dialog's loop until the step above has answered. The cases
            // run in order on the same box, so "closed after yes" shows that a close right after a
            // Yes still gives false.
            const bool result = window.messenger().AskYesNo(QStringLiteral("Proceed?"));
            QVERIFY2(result == c.expected, c.name);
            QCOMPARE(answerWhileShown, QuestionDialog::kUnanswered);
            // The label still holds the question after the dialog has closed.
            QCOMPARE(shownText(box), QStringLiteral("Proceed?"));
        }
    }

    void closeResultsQuestionAnswersLikeYesNo()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        CloseResultsBox box(&window, window.catalog());
        whenOpen(box, [&] { click(box.yesButton()); });
        box.exec();
        QCOMPARE(box.answer(), QuestionDialog::kYes);
        whenOpen(box, [&] { click(box.noButton()); });
        box.exec();
        // Pressing No leaves answer() at kUnanswered rather than setting a value of its own.
        QCOMPARE(box.answer(), QuestionDialog::kUnanswered);
        // The drag area ends at y 57: a point at y 58 in the same column is already outside it.
        QVERIFY(box.isDragArea({200, 57}));
        QVERIFY(!box.isDragArea({200, 58}));
    }

    void sameDriveNoteRemembersDoNotShowAgain_data()
    {
        QTest::addColumn<bool>("tick");
        QTest::addColumn<bool>("pressOk");
        QTest::addColumn<bool>("showNoteAfter");
        // Only a ticked box confirmed with OK turns the note off; closing the note discards the
        // tick.
        QTest::newRow("ticked, OK") << true << true << false;
        QTest::newRow("unticked, OK") << false << true << true;
        QTest::newRow("ticked, closed") << true << false << true;
    }
    void sameDriveNoteRemembersDoNotShowAgain()
    {
        QFETCH(bool, tick);
        QFETCH(bool, pressOk);
        QFETCH(bool, showNoteAfter);
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        auto& reg = window.registry();
        QVERIFY(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "ShowNote"));  // a first start writes 1
        SameDriveNote note(&window, window.catalog(), reg);
        QCOMPARE(note.checkBox()->text(), QStringLiteral("Do not show message again"));
        whenOpen(note, [&] {
            note.checkBox()->setChecked(tick);
            if (pressOk)
                click(note.okButton());
            else
                note.reject();
        });
        note.exec();
        QCOMPARE(RegReadBool(reg, RegRoot::CurrentUser, SettingsKey, "ShowNote"), showNoteAfter);
        const auto stored = reg.read(RegRoot::CurrentUser, SettingsKey, "ShowNote");
        // The setting is stored as a DWORD holding 0 or 1, not merely read back as a bool.
        QVERIFY(stored && stored->type == platform::RegType::Dword);
        QCOMPARE(stored->dword, showNoteAfter ? 1u : 0u);
    }

    void waitWindowPlaysTheShippedAnimation()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        const auto gif = resourcesDir() / "Animation.gif";
        QMovie movie(QString::fromStdString(gif.string()));
        // Checks the shipped file itself first, so a failure below points at WaitWindow and not at
        // a broken resource.
        QVERIFY(movie.isValid());
        QVERIFY(movie.frameCount() > 1);

        WaitWindow withAnimation(&window, window.catalog(), gif);
        QVERIFY(withAnimation.animationFound());
        withAnimation.show();
        QVERIFY(withAnimation.animationRunning());
        QCOMPARE(shownText(withAnimation), QStringLiteral("Please wait..."));
        withAnimation.close();
        QVERIFY(!withAnimation.animationRunning());

        // A path inside the empty temp folder, where no file exists.
        WaitWindow without(&window, window.catalog(), dir / "Animation.gif");
        QVERIFY(!without.animationFound());
        without.show();
        QVERIFY(!without.animationRunning());

        // A file that exists but is not a picture: the window still shows, without a running
        // animation.
        std::ofstream(dir / "broken.gif") << "not a picture";
        WaitWindow broken(&window, window.catalog(), dir / "broken.gif");
        broken.show();
        QVERIFY(!broken.animationRunning());
    }

    void helpOpensTheFileOrSaysItIsMissing()
    {
        TempDir dir;
        // With the temp folder as the only data folder, the help file exists only once the test
        // writes it there.
        MainWindow window(isolatedOptions(dir, {dir.path()}));
        QList<QUrl> opened;
        // Replaces the opener so nothing is launched; each URL is recorded instead.
        window.panel3->openUrl = [&](const QUrl& url) { opened << url; };
        auto& info = window.messenger().infoBox();
        QString message;
        whenOpen(info, [&] {
            message = shownText(info);
            click(info.okButton());
        });
        window.TopButton1Click();
        QCOMPARE(message, QStringLiteral("Help file not found!"));
        QVERIFY(opened.isEmpty());

        // The single-shot answerer above has already fired. If a message box opened now, nothing
        // would answer it, so this second click must open the file without any dialog.
        std::ofstream(dir / "Quenwood.chm") << "help";
        window.TopButton1Click();
        QCOMPARE(opened, (QList<QUrl> {QUrl::fromLocalFile(QString::fromStdString((dir / "Quenwood.chm").string()))}));
    }

    void aboutPanelSavesOnlyOnSaveChanges()
    {
        TempDir dir;
        MainWindow window(isolatedOptions(dir, {}));
        auto* about = window.panel3;
        // The folder dialog is replaced by one that always returns the same path.
        about->browseForFolder = [](const QString&, const QString&) { return QStringLiteral("/picked/folder"); };
        window.Tab3Click();
        const QString original = about->saveDirEdit->text();
        QVERIFY(!original.isEmpty());

        click(about->browseButton);
        QCOMPARE(about->saveDirEdit->text(), QStringLiteral("/picked/folder"));
        // Leaving the tab and coming back reloads the field from the settings.
        window.Tab1Click();
        window.Tab3Click();
        QCOMPARE(about->saveDirEdit->text(), original);  // picked but not saved: forgotten

        click(about->browseButton);
        auto& info = window.messenger().infoBox();
        QString message;
        whenOpen(info, [&] {
            message = shownText(info);
            click(info.okButton());
        });
        // Save writes the field's text to SaveDir in the registry and in the window's settings,
        // then reports through the info box.
        click(about->saveButton);
        QCOMPARE(message, QStringLiteral("Options are saved!"));
        const auto stored = window.registry().read(RegRoot::CurrentUser, SettingsKey, "SaveDir");
        QVERIFY(stored);
        QCOMPARE(QString::fromStdString(stored->text), QStringLiteral("/picked/folder"));
        QCOMPARE(window.settings().SaveDir, std::filesystem::path("/picked/folder"));
    }
};

int runDialogTests(int argc, char** argv)
{
    DialogTest test;
    return QTest::qExec(&test, argc, argv);
}

}  // namespace tallowin::app::test

#include "dialogs_test.moc"

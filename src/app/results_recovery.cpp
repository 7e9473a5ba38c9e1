// The recovery run of the results page: confirmation, the same-drive note, the save folder,
// then every selected row restored in list order, with Stop on the same button.
#include <QUrl>

#include <array>

#include "app/dialogs.h"
#include "app/outcome_dialog.h"
#include "app/results_panel.h"
#include "app/texts.h"
#include "platform/host_path.h"
#include "results/outcome_text.h"
#include "results/recovery.h"
#include "results/recovery_report.h"
#include "settings/registry_helpers.h"

namespace tallowin::app {
namespace {

// The frame around the progress bar: left, top, right, bottom.
constexpr std::array<int, 4> kProgressFrame {138, 68, 638, 98};

}  // namespace

void ResultsPanel::setRunning(bool running)
{
    recovering_ = running;
    auto& image = back_->image;
    image.fill(Qt::white);
    if (running)
        outlineRect(image, kProgressFrame[0], kProgressFrame[1], kProgressFrame[2], kProgressFrame[3],
                    colors::OutlineGrey);
    back_->update();
    recoverButton->label()->setCaption(running ? text("Buttons", "Stop", "Stop")
                                               : text("Buttons", "Recover", "Recover"));
    for (QWidget* w : std::initializer_list<QWidget*> {previewButton, cancelButton, fileList, categoryList})
        w->setEnabled(!running);
    // The bar takes the place of the total line while it runs.
    for (QWidget* w : std::initializer_list<QWidget*> {selectLabel, deselectLabel, findLabel, findEdit, findButton,
                                                       resultsCaption, resultsTotal})
        w->setVisible(!running);
    if (running && !recoverButton->hasFocus() && focusWidget() != nullptr && !focusWidget()->isEnabled())
        recoverButton->setFocus(Qt::OtherFocusReason);
    emit busyChanged(running);
    progressBar->setShownWidth(0);
    progressBar->setVisible(running);
    progressLabel->setCaption({});
    progressLabel->setVisible(running);
}

void ResultsPanel::Panel4Button2Click()
{
    auto& app = ctx_.app;
    if (model_.rowCount() == 0 || app.Quitting)
        return;
    if (app.ScanActive) {
        if (ctx_.AskYesNo(text("Process", "Message2", "Are you sure you wish to cancel this operation?")))
            app.ScanActive = false;
        return;
    }
    if (selectedCount() == 0) {
        ctx_.ShowInfo(text("File", "Message2", "No files selected!"));
        return;
    }
    if (!ctx_.AskYesNo(text("File", "Message7", "Restore selected files?")))
        return;
    if (RegReadBool(ctx_.registry, RegRoot::CurrentUser, SettingsKey, "ShowNote")) {
        SameDriveNote note(window(), ctx_.catalog, ctx_.registry);
        note.exec();
    }
    // Nothing is read, nor any folder made, for a drive that is no longer the one scanned.
    if (!app.session || app.session->check() != SourceCheck::Same) {
        ctx_.ShowInfo(text(messages::DriveGone.section, messages::DriveGone.key, messages::DriveGone.english));
        return;
    }
    if (saveDirOnScannedVolume(*app.session, links_.saveDir)) {
        ctx_.ShowInfo(text("File", "SaveOnSource",
                           "The save folder is on the drive being recovered. Choose a folder on another drive."));
        return;
    }
    if (!ensureSaveDir(links_.saveDir)) {
        ctx_.ShowInfo(text("File", "Message13", "Folder to save restored files does not exists!"));
        return;
    }
    recoverSelected();
}

void ResultsPanel::recoverSelected()
{
    auto& app = ctx_.app;
    const std::filesystem::path saveDir = links_.saveDir;
    const auto selected = selectedRows();
    const auto& rows = model_.rows();
    setRunning(true);
    app.ScanActive = true;
    RecoveryRun run(*app.session, app.ScanActive, *app.pump, saveDir);
    run.keepFolders(links_.keepFolders);
    // Every run leaves its report in the save folder; a run whose report cannot be made still
    // recovers, and its closing message says so.
    auto report = RecoveryReport::inSaveFolder(saveDir, ctx_.catalog);
    if (report && report->isOpen())
        run.setReport(report.get());
    int shown = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        app.pump->pump();
        if (!app.ScanActive) {
            // Stopped: the rest of the selected rows are passed over, and counted so.
            for (std::size_t k = i; k < rows.size(); ++k)
                if (selected[k])
                    run.passOver(rows[k].row, RestoreReason::Stopped);
            break;
        }
        const int p = recoveryPercent(i, rows.size());
        if (p != 0 && p != shown) {
            shown = p;
            progressBar->setShownWidth(p * geometry::PixelsPerPercent);
            progressLabel->setCaption(QString::number(p) + QStringLiteral(" %"));
        }
        if (selected[i])
            (void)run.restore(rows[i].row, i);
    }
    const auto& tally = run.tally();
    app.ScanActive = false;
    setRunning(false);
    const bool reportWritten = report && report->isOpen() && report->close();

    // The run's count is added to the "Items recovered" statistic.
    const auto before = RegReadInteger(ctx_.registry, RegRoot::CurrentUser, SettingsKey, "nRecovered");
    const auto added = static_cast<std::int64_t>(std::max(before, 0)) + static_cast<std::int64_t>(tally.restored);
    RegWriteInteger(ctx_.registry, RegRoot::CurrentUser, SettingsKey, "nRecovered",
                    static_cast<std::int32_t>(std::min<std::int64_t>(added, INT32_MAX)));
    if (app.Quitting)
        return;  // the program ends: no message, no folder opened

    QString summary = QString::fromStdString(recoverySummary(tally, ctx_.catalog));
    if (reportWritten)
        summary += QLatin1Char('\n')
                   + text("Restore", "ReportSaved", "The report of this recovery was saved as %1.")
                         .arg(QString::fromStdString(platform::utf8FromPath(report->csvPath())));
    else
        summary += QLatin1Char('\n')
                   + text("Restore", "ReportFailed", "The report of this recovery could not be written (%1).")
                         .arg(QString::fromStdString(report ? report->error() : std::string {}));
    if (tally.notes.empty()) {
        ctx_.ShowInfo(summary);
    } else {
        QStringList lines;
        for (const auto& note : tally.notes)
            lines << QString::fromStdString(outcomeLine(note.row.name, note.result, ctx_.catalog));
        OutcomeDialog outcome(window(), ctx_.catalog, summary, lines);
        outcome.exec();
    }
    if (openUrl)
        openUrl(QUrl::fromLocalFile(QString::fromStdString(saveDir.string())));
}

}  // namespace tallowin::app

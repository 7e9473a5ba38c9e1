#include "app/qt_pump.h"

#include <QCoreApplication>

#include "app/advanced_scan_panel.h"
#include "app/quick_scan_panel.h"
#include "app/texts.h"
#include "engine/ntfs/ntfs_deep_scan.h"

namespace tallowin::app {
namespace {

constexpr qint64 kFrameMs = 16;
// Labels are set at most this often: a label change costs a layout and a repaint, and a scan
// reports a change per record.
constexpr qint64 kRepaintMs = 50;

std::size_t slot(Sender sender) { return sender == Sender::QuickScan ? 0 : 1; }

}  // namespace

QtPump::QtPump() { sinceLast_.start(); }

void QtPump::pump()
{
    if (sinceLast_.elapsed() < kFrameMs)
        return;
    QCoreApplication::processEvents();
    sinceLast_.restart();
}

PanelProgress::PanelProgress(QuickScanPanel& quick, AdvancedScanPanel& advanced, const Catalog& catalog)
    : quick_(quick), advanced_(advanced), catalog_(catalog)
{
    sinceFlush_.start();
}

void PanelProgress::percent(Sender sender, int percent, int barWidth)
{
    pending_[slot(sender)].percentText = QString::number(percent) + QStringLiteral(" %");
    pending_[slot(sender)].barWidth = barWidth;
    maybeFlush();
}

void PanelProgress::bar(Sender sender, int barWidth)
{
    pending_[slot(sender)].barWidth = barWidth;
    maybeFlush();
}

void PanelProgress::scanned(Sender sender, std::uint64_t count)
{
    pending_[slot(sender)].scanned = count;
    maybeFlush();
}

void PanelProgress::foundTotal(Sender sender, std::uint64_t total)
{
    pending_[slot(sender)].found = total;
    maybeFlush();
}

void PanelProgress::categoryCount(int category, std::uint64_t count)
{
    if (category >= 1 && category < static_cast<int>(quick_.counterValues.size())) {
        pending_[slot(Sender::QuickScan)].categories[static_cast<std::size_t>(category)] = count;
        maybeFlush();
    }
}

void PanelProgress::stepText(Sender sender, std::string_view text)
{
    // The deep scan names its steps in English with their number after them; shown in the
    // catalog's language, the number kept.
    QString shown = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    for (const auto& s : kNtfsDeepSteps) {
        if (text.size() == s.english.size() + s.suffix.size() && text.starts_with(s.english) && text.ends_with(s.suffix)) {
            shown = catalogText(catalog_, s.section, s.key, s.english)
                    + QString::fromUtf8(s.suffix.data(), static_cast<qsizetype>(s.suffix.size()));
            break;
        }
    }
    lastStep_[slot(sender)].reset();
    pending_[slot(sender)].step = shown;
    // A new step shows at once: it is what tells the user the drive is being read.
    flush();
}

QString PanelProgress::stepName(ScanStep step) const
{
    switch (step) {
    case ScanStep::ReadFileTable: return catalogText(catalog_, "Drive", "StepFileTable", "Reading the file table");
    case ScanStep::ReadFolders: return catalogText(catalog_, "Drive", "StepFolders", "Reading the folders");
    case ScanStep::ReadRecords: return catalogText(catalog_, "Drive", "StepRecords", "Examining the file records");
    case ScanStep::SearchClusters:
        return catalogText(catalog_, "Drive", "StepClusters", "Looking for folders in every cluster");
    }
    return {};
}

void PanelProgress::step(Sender sender, ScanStep step)
{
    auto& last = lastStep_[slot(sender)];
    if (last == step)
        return;  // the folder loop names its step for every folder
    last = step;
    pending_[slot(sender)].step = stepName(step);
    flush();
}

void PanelProgress::reset()
{
    pending_ = {};
    lastStep_ = {};
}

void PanelProgress::maybeFlush()
{
    if (sinceFlush_.elapsed() >= kRepaintMs)
        flush();
}

void PanelProgress::flush()
{
    apply(Sender::QuickScan, pending_[0]);
    apply(Sender::AdvancedScan, pending_[1]);
    sinceFlush_.restart();
}

void PanelProgress::apply(Sender sender, Pending& p)
{
    const bool quick = sender == Sender::QuickScan;
    if (p.percentText)
        (quick ? quick_.progressLabel : advanced_.progressLabel)->setCaption(*p.percentText);
    if (p.barWidth)
        (quick ? quick_.progressBar : advanced_.progressBar)->setShownWidth(*p.barWidth);
    if (p.scanned && !quick)
        advanced_.label1b->setCaption(QString::number(*p.scanned));
    if (p.found)
        (quick ? quick_.counterValues[0] : advanced_.label2b)->setCaption(QString::number(*p.found));
    for (std::size_t c = 1; c < p.categories.size(); ++c)
        if (p.categories[c])
            quick_.counterValues[c]->setCaption(QString::number(*p.categories[c]));
    if (p.step) {
        // Painted now rather than at the next pump: a step may end before the pump comes round
        // (a small volume's folders are found at once), and each is painted once.
        if (quick) {
            quick_.showStep(*p.step);
            quick_.stepLabel->repaint();
        } else {
            advanced_.statusLabel->setCaption(*p.step);
            advanced_.statusLabel->repaint();
        }
    }
    p = Pending {};
}

}  // namespace tallowin::app

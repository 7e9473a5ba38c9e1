#include "app/qt_pump.h"

#include <QCoreApplication>

#include "app/advanced_scan_panel.h"
#include "app/quick_scan_panel.h"

namespace tallowin::app {
namespace {

constexpr qint64 kFrameMs = 16;

}  // namespace

QtPump::QtPump() { sinceLast_.start(); }

void QtPump::pump()
{
    if (sinceLast_.elapsed() < kFrameMs)
        return;
    QCoreApplication::processEvents();
    sinceLast_.restart();
}

PanelProgress::PanelProgress(QuickScanPanel& quick, AdvancedScanPanel& advanced) : quick_(quick), advanced_(advanced)
{
}

void PanelProgress::percent(Sender sender, int percent, int barWidth)
{
    const QString text = QString::number(percent) + QStringLiteral(" %");
    if (sender == Sender::QuickScan)
        quick_.progressLabel->setCaption(text);
    else
        advanced_.progressLabel->setCaption(text);
    bar(sender, barWidth);
}

void PanelProgress::bar(Sender sender, int barWidth)
{
    (sender == Sender::QuickScan ? quick_.progressBar : advanced_.progressBar)->setShownWidth(barWidth);
}

void PanelProgress::scanned(Sender sender, std::uint64_t count)
{
    if (sender == Sender::AdvancedScan)
        advanced_.label1b->setCaption(QString::number(count));
}

void PanelProgress::foundTotal(Sender sender, std::uint64_t total)
{
    if (sender == Sender::QuickScan)
        quick_.counterValues[0]->setCaption(QString::number(total));
    else
        advanced_.label2b->setCaption(QString::number(total));
}

void PanelProgress::categoryCount(int category, std::uint64_t count)
{
    if (category >= 1 && category < static_cast<int>(quick_.counterValues.size()))
        quick_.counterValues[static_cast<std::size_t>(category)]->setCaption(QString::number(count));
}

void PanelProgress::stepText(Sender sender, std::string_view text)
{
    if (sender == Sender::AdvancedScan)
        advanced_.statusLabel->setCaption(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace tallowin::app

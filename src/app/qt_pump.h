#pragma once
// The window's side of a long loop: pending events are processed at most once a frame, so a
// loop over a million records stays cheap and Stop is still seen at once; and the engines'
// progress lands on the labels and bars of the panel that started the scan.
#include <QElapsedTimer>

#include "scan/scan_control.h"

namespace tallowin::app {

class QuickScanPanel;
class AdvancedScanPanel;

class QtPump final : public Pump {
public:
    QtPump();
    void pump() override;

private:
    QElapsedTimer sinceLast_;
};

class PanelProgress final : public ScanProgress {
public:
    PanelProgress(QuickScanPanel& quick, AdvancedScanPanel& advanced);
    void percent(Sender sender, int percent, int barWidth) override;
    void bar(Sender sender, int barWidth) override;
    void scanned(Sender sender, std::uint64_t count) override;
    void foundTotal(Sender sender, std::uint64_t total) override;
    void categoryCount(int category, std::uint64_t count) override;
    void stepText(Sender sender, std::string_view text) override;

private:
    QuickScanPanel& quick_;
    AdvancedScanPanel& advanced_;
};

}  // namespace tallowin::app

#pragma once
// The window's side of a long loop: pending events are processed at most once a frame, so a
// loop over a million records stays cheap and Stop is still seen at once; and the engines'
// progress lands on the labels and bars of the panel that started the scan, repainted at
// most every few frames.
#include <QElapsedTimer>
#include <QString>

#include <array>
#include <optional>

#include "engine/scan_context.h"
#include "settings/catalog.h"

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

// Keeps the latest numbers and writes them into the labels when enough time has passed;
// `flush` writes whatever is pending at once. Steps are named in the catalog's language.
class PanelProgress final : public ScanProgress {
public:
    PanelProgress(QuickScanPanel& quick, AdvancedScanPanel& advanced, const Catalog& catalog);
    void percent(Sender sender, int percent, int barWidth) override;
    void bar(Sender sender, int barWidth) override;
    void scanned(Sender sender, std::uint64_t count) override;
    void foundTotal(Sender sender, std::uint64_t total) override;
    void categoryCount(int category, std::uint64_t count) override;
    void stepText(Sender sender, std::string_view text) override;
    void step(Sender sender, ScanStep step) override;
    void flush();
    // A new scan: its steps are all new, even one named like the last scan's last.
    void reset();
    // The text the window shows for a step.
    [[nodiscard]] QString stepName(ScanStep step) const;

private:
    struct Pending {
        std::optional<QString> percentText;
        std::optional<int> barWidth;
        std::optional<std::uint64_t> scanned;
        std::optional<std::uint64_t> found;
        std::array<std::optional<std::uint64_t>, 7> categories {};
        std::optional<QString> step;
    };
    void maybeFlush();
    void apply(Sender sender, Pending& pending);

    QuickScanPanel& quick_;
    AdvancedScanPanel& advanced_;
    const Catalog& catalog_;
    std::array<std::optional<ScanStep>, 2> lastStep_ {};  // by sender
    std::array<Pending, 2> pending_ {};  // by sender
    QElapsedTimer sinceFlush_;
};

}  // namespace tallowin::app

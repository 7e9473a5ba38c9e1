#pragma once
// The Quick Scan page: the drive box and the start button, the statistics of the last scan
// (Panel1A) and, in its place while a scan runs, the progress and live counters (Panel1B).
#include <QComboBox>

#include <array>

#include "app/panel_base.h"

namespace tallowin::app {

class QuickScanPanel : public PanelBase {
    Q_OBJECT
public:
    QuickScanPanel(QWidget* parent, PanelContext context);

    void setTexts() override;
    [[nodiscard]] std::vector<QWidget*> focusChain() const override;
    // Shows the statistics of the last scan.
    void Panel1Enter();
    // The running view: counters at 0, progress shown, the start controls disabled.
    void beginScan();
    // Back from a scan: start controls enabled, the bar full and "100%".
    void finishScan();
    // Back from a start the drive's checks refused: the statistics as they were.
    void abandonScan();
    // The step the scan is at, beside the heading of the progress box.
    void showStep(const QString& text);

    QComboBox* driveBox;
    ImageButton* startButton;     // Panel1Button1
    ImageButton* advancedButton;  // Panel1AButton1
    ImageButton* stopButton;      // Panel1BButton1
    QWidget* statistics;          // Panel1A
    QWidget* progress;            // Panel1B
    ImageView* progressBar;
    TextLabel* progressLabel;
    TextLabel* statusLabel;
    TextLabel* stepLabel;         // Panel1BStepLabel
    // Panel1BLabel1a..7a and 1b..7b: the total, then the six categories.
    std::array<TextLabel*, 7> counterCaptions {};
    std::array<TextLabel*, 7> counterValues {};

signals:
    void startClicked();
    void stopClicked();
    void advancedClicked();

private:
    void layoutCategoryCounters();

    TextLabel* statusHeading_;
    std::array<TextLabel*, 3> statCaptions_ {};
    std::array<TextLabel*, 3> statValues_ {};
    TextLabel* advancedHint_;
};

}  // namespace tallowin::app

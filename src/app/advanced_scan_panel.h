#pragma once
// The Advanced Scan page: drive, mode (quick or deep), a file-type mask with its presets, a
// file-name filter, the counters and the progress of a running scan.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "app/panel_base.h"

namespace tallowin::app {

class AdvancedScanPanel : public PanelBase {
    Q_OBJECT
public:
    AdvancedScanPanel(QWidget* parent, PanelContext context);

    void setTexts() override;
    [[nodiscard]] std::vector<QWidget*> focusChain() const override;
    // The idle view: the last scan's date and count, no progress, Start enabled, Stop hidden.
    void Panel2Enter();
    // The running view: inputs disabled, counters at 0, progress framed, Stop shown.
    void beginScan();
    // Back from a scan; without finds the progress and the counters are hidden.
    void finishScan(bool found);
    // Back from a start the drive's checks refused: the idle view as it was before it.
    void abandonScan();
    // Sets the language's size of the Start Scan caption (longer translations need less).
    void setStartCaptionSize(std::int32_t langIndex);

    QComboBox* driveBox;
    QComboBox* modeBox;
    QLineEdit* maskEdit;
    QComboBox* maskBox;
    QLineEdit* nameEdit;       // Panel2Edit1
    QCheckBox* hideOverwritten;  // leaves out finds whose data belongs to other files now
    TextLabel* label1a;
    TextLabel* label1b;
    TextLabel* label2a;
    TextLabel* label2b;
    TextLabel* statusLabel;
    ImageView* progressBar;
    TextLabel* progressLabel;
    ImageButton* startButton;  // Panel2Button1
    ImageButton* stopButton;   // Panel2Button2

signals:
    void startClicked();
    void stopClicked();

private:
    void Panel2MaskBoxChange(int index);
    // The two counts follow the longer of their captions, whatever the language.
    void layoutCounters();
    [[nodiscard]] std::vector<QWidget*> inputs() const;

    bool countersShownBefore_ = false;
    TextLabel* driveLabel_;
    TextLabel* modeLabel1_;
    TextLabel* modeLabel2_;
    TextLabel* maskLabel1_;
    TextLabel* maskLabel2_;
    TextLabel* nameLabel_;
};

// The mask of preset `index` of the file-type box ("*.*" for 0); empty outside 0..11.
[[nodiscard]] QString maskOfPreset(int index);

}  // namespace tallowin::app

/*
 * Builds the Advanced Scan page and switches it between its idle and running views. Panel2Enter
 * shows the idle view, with the last scan's date and find count read from the registry in the
 * counter labels. beginScan disables the inputs, frames the progress bar and shows Stop.
 * finishScan(found) re-enables them, and abandonScan goes back to the idle view as it was before
 * beginScan. The file-type box holds fixed presets whose masks are copied into the mask edit when
 * the user picks one. The panel raises startClicked and stopClicked and leaves the scan itself to
 * its listeners.
 */
#include "app/advanced_scan_panel.h"

#include <QAbstractItemView>

#include <algorithm>
#include <array>

#include "app/ole_date_text.h"
#include "app/painting.h"
#include "app/texts.h"
#include "settings/registry_helpers.h"

namespace tallowin::app {
namespace {

// `key` names the entry in the catalog's File section, `english` is its fallback text, and `mask`
// is what a pick writes into the mask edit.
struct Preset {
    const char* key;
    const char* english;
    const char* mask;
};
// The order is the order of the box's items, so a box index is a table index; entry 0 is the
// all-files mask.
constexpr std::array<Preset, 12> kPresets {{
    {"Type12", "All files", "*.*"},
    {"Type1", "Text documents (txt)", "*.txt"},
    {"Type2", "MS Word documents (doc)", "*.doc"},
    {"Type3", "MS Excel documents (xls)", "*.xls"},
    {"Type4", "Graphics (jpg)", "*.jpg"},
    {"Type5", "Graphics (gif)", "*.gif"},
    {"Type6", "Music (mp3)", "*.mp3"},
    {"Type7", "Music (wma)", "*.wma"},
    {"Type8", "Clips (mpeg)", "*.mpg"},
    {"Type9", "Movies (avi)", "*.avi"},
    {"Type10", "Archive (zip)", "*.zip"},
    {"Type11", "Archive (rar)", "*.rar"},
}};

// Used both as the progress view's geometry and as the outline beginScan draws around it.
constexpr QRect kProgressBar {144, 336, 500, 30};
constexpr int kCountGap = 10;
// The step text under the progress bar.
constexpr QPoint kStatusPos {144, 372};
// The mask box itself is only 20 pixels wide, an arrow beside the mask edit, so its drop-down list
// is widened to make the preset names readable.
constexpr int kPresetListWidth = 150;
// Converts typographic points to pixels at 96 dots per inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// The box framing the controls while idle.
void drawIdleFrame(QImage& image)
{
    // Filling with white also erases the progress outline beginScan drew.
    image.fill(Qt::white);
    outlineRect(image, 1, 80, 800, 460, colors::OutlineGrey);
}

}  // namespace

QString maskOfPreset(int index)
{
    // An index outside the table, such as -1, gives an empty mask, and Panel2MaskBoxChange then
    // leaves the edit as it is.
    if (index < 0 || index >= static_cast<int>(kPresets.size()))
        return {};
    return QString::fromLatin1(kPresets[static_cast<std::size_t>(index)].mask);
}

AdvancedScanPanel::AdvancedScanPanel(QWidget* parent, PanelContext context) : PanelBase(parent, "Panel2", context)
{
    addHeading(PanelIcon::AdvancedScan, "Panel2", colors::TabBlue);
    const QFont body = uiFont(fonts::BodyPx + 1);
    const QFont bold = uiFont(fonts::BodyPx + 1, true);
    const QFont hint = uiFont(fonts::BodyPx - 1);

    driveLabel_ = new TextLabel(this, "Panel2DriveLabel", QPoint(40, 100), bold, colors::TextGrey);
    driveBox = new QComboBox(this);
    driveBox->setObjectName(QStringLiteral("Panel2DriveBox"));
    driveBox->setGeometry(40, 124, 220, 26);

    modeLabel1_ = new TextLabel(this, "Panel2ModeLabel1", QPoint(290, 100), bold, colors::TextGrey);
    modeBox = new QComboBox(this);
    modeBox->setObjectName(QStringLiteral("Panel2ModeBox"));
    modeBox->setGeometry(290, 124, 200, 26);
    modeLabel2_ = new TextLabel(this, "Panel2ModeLabel2", QRect(290, 154, 220, 50), hint, colors::TextGrey);

    maskLabel1_ = new TextLabel(this, "Panel2MaskLabel1", QPoint(40, 208), bold, colors::TextGrey);
    maskEdit = new QLineEdit(QStringLiteral("*.*"), this);
    maskEdit->setObjectName(QStringLiteral("Panel2MaskEdit"));
    maskEdit->setGeometry(40, 232, 200, 26);
    maskBox = new QComboBox(this);
    maskBox->setObjectName(QStringLiteral("Panel2MaskBox"));
    maskBox->setGeometry(240, 232, 20, 26);
    maskBox->view()->setMinimumWidth(kPresetListWidth);
    maskLabel2_ = new TextLabel(this, "Panel2MaskLabel2", QRect(40, 262, 220, 20), hint, colors::TextGrey);
    // `activated` fires only on a user's pick, so the setCurrentIndex(0) in setTexts does not
    // overwrite a mask the user typed.
    connect(maskBox, &QComboBox::activated, this, &AdvancedScanPanel::Panel2MaskBoxChange);

    nameLabel_ = new TextLabel(this, "Panel2FNameLabel", QPoint(290, 208), bold, colors::TextGrey);
    nameEdit = new QLineEdit(this);
    nameEdit->setObjectName(QStringLiteral("Panel2Edit1"));
    nameEdit->setGeometry(290, 232, 200, 26);
    hideOverwritten = new QCheckBox(this);
    hideOverwritten->setObjectName(QStringLiteral("Panel2HideOverwritten"));
    hideOverwritten->setFont(hint);
    hideOverwritten->move(290, 262);

    startButton = addButton(this, "Panel2Button1", {530, 124, 250, 60}, ButtonPalette::Green, fonts::BigButtonPx);
    hover_.add(startButton);
    connect(startButton, &ImageButton::clicked, this, &AdvancedScanPanel::startClicked);

    label1a = new TextLabel(this, "Panel2Label1a", QPoint(144, 290), body, colors::TextGrey);
    label1b = new TextLabel(this, "Panel2Label1b", QPoint(344, 290), bold, colors::TabBlue);
    label2a = new TextLabel(this, "Panel2Label2a", QPoint(144, 310), body, colors::TextGrey);
    label2b = new TextLabel(this, "Panel2Label2b", QPoint(344, 310), bold, colors::TabBlue);
    statusLabel = new TextLabel(this, "Panel2StatusLabel", kStatusPos, body, colors::TabBlue);
    progressBar = new ImageView(this, kProgressBar, colors::ProgressGreen);
    progressBar->setObjectName(QStringLiteral("Panel2ProgressBar"));
    progressLabel = new TextLabel(this, "Panel2ProgressLabel", QPoint(654, 343), bold, colors::TabBlue);

    stopButton = addButton(this, "Panel2Button2", {620, 400, 160, 40}, ButtonPalette::Grey);
    // The background puts Stop back to normal only while a scan runs.
    hover_.add(stopButton, [this] { return ctx_.app.ScanActive.load(); });
    connect(stopButton, &ImageButton::clicked, this, &AdvancedScanPanel::stopClicked);
}

void AdvancedScanPanel::setTexts()
{
    actionLabel_->setCaption(text("Drive", "AdvancedScan", "Advanced Scan"));
    hintLabel_->setText(text("Drive", "Hint2",
                             "Use any of these advanced scan options for a deeper scan or to narrow down your search "
                             "criteria."));
    driveLabel_->setCaption(text("Drive", "Message1", "Scan drive"));
    modeLabel1_->setCaption(text("Drive", "SelectMode", "Select quick or deep scan"));
    modeLabel2_->setText(text("Drive", "ModeHint", "Use deep scan for harder to recover files or formatted disks."));
    // Both boxes are rebuilt on each language change, which resets the mode to Quick and the
    // preset to the first entry.
    modeBox->clear();
    modeBox->addItem(text("Drive", "Quick", "Quick"));
    modeBox->addItem(text("Drive", "Deep", "Deep"));
    modeBox->setCurrentIndex(0);
    maskLabel1_->setCaption(text("Drive", "SelectFileType", "Select a file type"));
    maskLabel2_->setText(text("Drive", "FileTypeHint", "Example: *.doc,*.txt, *.jpg, *.mp3"));
    maskBox->clear();
    for (const auto& preset : kPresets)
        maskBox->addItem(text("File", preset.key, preset.english));
    maskBox->setCurrentIndex(0);
    nameLabel_->setCaption(text("Drive", "FileNameSearch", "Search by file name"));
    hideOverwritten->setText(text("Drive", "HideOverwritten", "Hide overwritten finds"));
    // The check box is placed with move only, so it is resized to fit the new caption's length.
    hideOverwritten->resize(hideOverwritten->sizeHint());
    label1a->setCaption(text("Process", "Scanned", "Files scanned:"));
    label2a->setCaption(text("Process", "Found", "Deleted file(s) found:"));
    layoutCounters();
    startButton->label()->setCaption(text("Buttons", "StartScan", "Start Scan"));
    stopButton->label()->setCaption(text("Buttons", "Stop", "Stop"));
}

void AdvancedScanPanel::setStartCaptionSize(std::int32_t langIndex)
{
    constexpr int kTranslatedPoints = 14;
    constexpr int kSpanishPoints = 13;
    constexpr int kSpanishIndex = 4;
    // Index 0 and 1 keep the font addButton gave the button.
    if (langIndex <= 1)
        return;
    const int points = langIndex == kSpanishIndex ? kSpanishPoints : kTranslatedPoints;
    // Index 4: 13 × 1.333 + 0.5 = 17.83, truncated to 17 px; any other index above 1: 14 × 1.333 +
    // 0.5 = 19.17, so 19 px.
    startButton->label()->setFont(uiFont(static_cast<int>(points * kPixelsPerPoint + 0.5)));
}

std::vector<QWidget*> AdvancedScanPanel::focusChain() const
{
    // Unlike inputs(), the focus chain also holds both buttons, which beginScan and finishScan
    // enable, show and hide themselves.
    return {driveBox, modeBox, maskEdit, maskBox, nameEdit, hideOverwritten, startButton, stopButton};
}

std::vector<QWidget*> AdvancedScanPanel::inputs() const
{
    return {driveBox, modeBox, maskEdit, maskBox, nameEdit, hideOverwritten};
}

void AdvancedScanPanel::layoutCounters()
{
    // The counts start 10 px after the longer caption. For example, captions ending at x 234 and
    // 274 put both counts at x 284.
    const int right = std::max(label1a->x() + label1a->width(), label2a->x() + label2a->width());
    label1b->move(right + kCountGap, label1b->y());
    label2b->move(right + kCountGap, label2b->y());
}

void AdvancedScanPanel::Panel2Enter()
{
    drawIdleFrame(back_->image);
    back_->update();
    // The idle view reuses the counter labels for the last scan's date and item count; the date
    // and count are read from the registry on each entry.
    label1a->setCaption(withColon(ctx_.catalog, text("Statistic", "LastScanDate", "Last Scan Date")));
    label2a->setCaption(withColon(ctx_.catalog, text("Statistic", "ItemsFound", "Items found")));
    auto& reg = ctx_.registry;
    const double lastRun = RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun");
    const auto found = RegReadInteger(reg, RegRoot::CurrentUser, SettingsKey, "nFound");
    label1b->setCaption(shortDateText(lastRun));
    label2b->setCaption(QString::number(found));
    layoutCounters();
    statusLabel->setCaption({});
    progressBar->hide();
    progressLabel->hide();
    startButton->setEnabled(true);
    stopButton->hide();
}

void AdvancedScanPanel::Panel2MaskBoxChange(int index)
{
    if (const auto mask = maskOfPreset(index); !mask.isEmpty())
        maskEdit->setText(mask);
}

void AdvancedScanPanel::beginScan()
{
    // Records whether the counters were shown before this start, for abandonScan to restore.
    countersShownBefore_ = label1a->isVisibleTo(this);
    const auto controls = inputs();
    // Focus is checked before the inputs are disabled, because disabling the focused widget moves
    // focus away.
    const bool inputFocused = std::any_of(controls.begin(), controls.end(), [](QWidget* w) { return w->hasFocus(); });
    for (QWidget* input : controls)
        input->setEnabled(false);
    statusLabel->show();
    progressBar->setShownWidth(0);
    progressBar->show();
    progressLabel->setCaption({});
    progressLabel->show();
    // The outline goes from (144, 336) to (644, 366) on the background; drawIdleFrame later erases
    // it.
    outlineRect(back_->image, kProgressBar.left(), kProgressBar.top(), kProgressBar.left() + kProgressBar.width(),
                kProgressBar.top() + kProgressBar.height(), colors::OutlineGrey);
    back_->update();
    label1a->setCaption(text("Process", "Scanned", "Files scanned:"));
    label2a->setCaption(text("Process", "Found", "Deleted file(s) found:"));
    label1b->setCaption(QStringLiteral("0"));
    label2b->setCaption(QStringLiteral("0"));
    layoutCounters();
    for (auto* label : {label1a, label1b, label2a, label2b})
        label->show();
    startButton->setEnabled(false);
    stopButton->show();
    // Focus moves to Stop only when it was on something just disabled, or on nothing, so the
    // keyboard can still stop the scan.
    if (inputFocused || startButton->hasFocus() || focusWidget() == nullptr)
        stopButton->setFocus(Qt::OtherFocusReason);
    if (maskEdit->text().isEmpty())
        maskEdit->setText(QStringLiteral("*.*"));
}

void AdvancedScanPanel::abandonScan()
{
    // finishScan(false) hides progress and counters; Panel2Enter then sets the idle captions,
    // after which the counters get back the visibility they had before beginScan.
    finishScan(false);
    Panel2Enter();
    for (auto* label : {label1a, label1b, label2a, label2b})
        label->setVisible(countersShownBefore_);
    startButton->setFocus(Qt::OtherFocusReason);
}

void AdvancedScanPanel::finishScan(bool found)
{
    for (QWidget* input : inputs())
        input->setEnabled(true);
    statusLabel->setCaption(text("Options", "Status", "Status"));
    statusLabel->hide();
    // The bar is drawn full at 100%, which stays in view only when there are finds.
    progressBar->setShownWidth(geometry::ProgressBarWidth);
    progressLabel->setCaption(QStringLiteral("100%"));
    startButton->setEnabled(true);
    // Focus moves while Stop is still visible; hiding it first would let focus go elsewhere.
    if (stopButton->hasFocus())
        startButton->setFocus(Qt::OtherFocusReason);
    stopButton->hide();
    // The progress frame goes; the idle frame is drawn again.
    drawIdleFrame(back_->image);
    back_->update();
    // With finds, the full bar, its label and the counters stay in view.
    if (found)
        return;
    progressBar->hide();
    progressLabel->hide();
    for (auto* label : {label1a, label1b, label2a, label2b})
        label->hide();
}

}  // namespace tallowin::app

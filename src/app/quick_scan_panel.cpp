/*
 * Builds the Quick Scan page: a drive box and start button above one rectangle that holds either
 * the last scan's statistics or, while a scan runs, the progress bar, step text and live counters,
 * with only one of the two shown. setTexts fills every caption from the catalog and then places
 * the category counters by the widths the captions ended up with. Panel1Enter reads the stored
 * statistics from the registry and shows that view; beginScan swaps to the progress view and
 * disables the start controls; finishScan enables them again; abandonScan also goes back to the
 * statistics. During a scan PanelProgress writes into the public counters, bar, labels and
 * showStep.
 */
#include "app/quick_scan_panel.h"

#include "app/ole_date_text.h"
#include "app/painting.h"
#include "app/texts.h"
#include "settings/registry_helpers.h"

namespace tallowin::app {
namespace {

// Both sub-panels get this same rectangle, so showing one and hiding the other swaps them in
// place.
constexpr QRect kSubPanel {5, 208, 790, 244};
// The outline drawn at the progress background uses the same area as right and bottom edges: 160 +
// 500 = 660 and 45 + 30 = 75.
constexpr QRect kProgressFrame {160, 45, 500, 30};
// The step text ends where the heading strip's text room does.
constexpr int kStepRight = 776;
// The status heading and the step text share this y, so they stand on one line in the heading
// strip.
constexpr int kHeadingY = 7;

// Outlines the whole box and a heading strip 30 pixels high across its top; the numbers are left,
// top, right and bottom inside the 790 by 244 sub-panel.
void paintBox(ImageView* background)
{
    auto& image = background->image;
    outlineRect(image, 1, 1, 789, 243, colors::OutlineGrey);
    outlineRect(image, 1, 1, 789, 30, colors::OutlineGrey);
}

}  // namespace

QuickScanPanel::QuickScanPanel(QWidget* parent, PanelContext context) : PanelBase(parent, "Panel1", context)
{
    addHeading(PanelIcon::QuickScan, "Panel1", colors::StatisticsBlue);
    // The heading icon also starts a scan: it emits startClicked like the button, and beginScan
    // disables it, drawn faded.
    iconImage_->setCursor(Qt::PointingHandCursor);
    iconImage_->setFadedWhenDisabled(true);
    connect(iconImage_, &ImageView::clicked, this, &QuickScanPanel::startClicked);

    driveBox = new QComboBox(this);
    driveBox->setObjectName(QStringLiteral("Panel1DriveBox"));
    driveBox->setGeometry(88, 106, 300, 30);
    driveBox->setFont(uiFont(fonts::HintPx));
    startButton = addButton(this, "Panel1Button1", {500, 92, 240, 60}, ButtonPalette::Green, fonts::BigButtonPx);
    hover_.add(startButton);
    connect(startButton, &ImageButton::clicked, this, &QuickScanPanel::startClicked);

    // Statistics of the last scan.
    statistics = new QWidget(this);
    statistics->setObjectName(QStringLiteral("Panel1A"));
    statistics->setGeometry(kSubPanel);
    paintBox(addBackground(statistics, "Panel1ABackImage"));
    const QFont body = uiFont(fonts::BodyPx + 1);
    const QFont bold = uiFont(fonts::BodyPx + 1, true);
    statusHeading_ = new TextLabel(statistics, "Panel1ALabel1", QPoint(14, 7), bold, colors::StatisticsBlue);
    static constexpr const char* kStatNames[][2] = {
        {"Panel1ALabel2a", "Panel1ALabel2b"}, {"Panel1ALabel3a", "Panel1ALabel3b"}, {"Panel1ALabel4a", "Panel1ALabel4b"}};
    for (std::size_t row = 0; row < statCaptions_.size(); ++row) {
        // Rows stand 28 pixels apart (y 48, 76, 104), with captions at x 30 and values at x 260.
        const int y = 48 + static_cast<int>(row) * 28;
        statCaptions_[row] = new TextLabel(statistics, kStatNames[row][0], QPoint(30, y), body, colors::TextGrey);
        statValues_[row] = new TextLabel(statistics, kStatNames[row][1], QPoint(260, y), bold, colors::StatisticsBlue);
    }
    advancedHint_ = new TextLabel(statistics, "Panel1ALabel5", QRect(30, 160, 480, 48), body, colors::TextGrey);
    advancedButton = addButton(statistics, "Panel1AButton1", {560, 166, 200, 40}, ButtonPalette::Green);
    hover_.add(advancedButton);
    connect(advancedButton, &ImageButton::clicked, this, &QuickScanPanel::advancedClicked);

    // Progress and live counters, shown while a scan runs.
    progress = new QWidget(this);
    progress->setObjectName(QStringLiteral("Panel1B"));
    progress->setGeometry(kSubPanel);
    auto* progressBack = addBackground(progress, "Panel1BBackImage");
    paintBox(progressBack);
    outlineRect(progressBack->image, 160, 45, 660, 75, colors::OutlineGrey);
    statusLabel = new TextLabel(progress, "Panel1BStatusLabel", QPoint(14, kHeadingY), bold, colors::StatisticsBlue);
    // The x given here is the right edge the step text should end at; showStep moves the label
    // left by its own width once the text is set.
    stepLabel = new TextLabel(progress, "Panel1BStepLabel", QPoint(kStepRight, kHeadingY), body, colors::StatisticsBlue);
    progressBar = new ImageView(progress, kProgressFrame, colors::ProgressGreen);
    progressBar->setObjectName(QStringLiteral("Panel1BProgressBar"));
    progressBar->setShownWidth(0);
    progressLabel = new TextLabel(progress, "Panel1ProgressLabel", QPoint(670, 52), bold, colors::StatisticsBlue);
    static constexpr const char* kCounterNames[][2] = {
        {"Panel1BLabel1a", "Panel1BLabel1b"}, {"Panel1BLabel2a", "Panel1BLabel2b"}, {"Panel1BLabel3a", "Panel1BLabel3b"},
        {"Panel1BLabel4a", "Panel1BLabel4b"}, {"Panel1BLabel5a", "Panel1BLabel5b"}, {"Panel1BLabel6a", "Panel1BLabel6b"},
        {"Panel1BLabel7a", "Panel1BLabel7b"}};
    // The total has its own row at y 92; setTexts moves its value to follow the caption's
    // translated width.
    counterCaptions[0] = new TextLabel(progress, kCounterNames[0][0], QPoint(30, 92), bold, colors::StatisticsBlue);
    counterValues[0] = new TextLabel(progress, kCounterNames[0][1], QPoint(150, 92), bold, colors::StatisticsBlue);
    for (std::size_t i = 1; i < counterCaptions.size(); ++i) {
        // Categories 1 to 6 fill two columns of three: i = 5 gives column 1, row 1, so the caption
        // starts at (300, 150) and its value 200 pixels to the right. layoutCategoryCounters
        // replaces these x positions once captions are set.
        const int column = static_cast<int>((i - 1) / 3);
        const int row = static_cast<int>((i - 1) % 3);
        const QPoint at(30 + column * 270, 124 + row * 26);
        counterCaptions[i] = new TextLabel(progress, kCounterNames[i][0], at, body, colors::StatisticsBlue);
        counterValues[i] = new TextLabel(progress, kCounterNames[i][1], at + QPoint(200, 0), bold,
                                         colors::StatisticsBlue);
    }
    stopButton = addButton(progress, "Panel1BButton1", {600, 186, 160, 40}, ButtonPalette::Grey);
    hover_.add(stopButton);
    connect(stopButton, &ImageButton::clicked, this, &QuickScanPanel::stopClicked);
    // Hidden at first, so the statistics show until beginScan.
    progress->hide();
}

void QuickScanPanel::setTexts()
{
    actionLabel_->setCaption(text("Drive", "QuickScan", "Quick Scan"));
    hintLabel_->setText(text("Drive", "Hint1a", "Select the drive you wish to scan for recoverable files and click Start Scan"));
    statusHeading_->setCaption(text("Options", "ComputerStatus", "Computer status"));
    statCaptions_[0]->setCaption(withColon(ctx_.catalog, text("Statistic", "LastScanDate", "Last Scan Date")));
    statCaptions_[1]->setCaption(withColon(ctx_.catalog, text("Statistic", "ItemsFound", "Items found")));
    statCaptions_[2]->setCaption(withColon(ctx_.catalog, text("Statistic", "ItemsRecovered", "Items recovered")));
    advancedHint_->setText(text("Drive", "Hint1b",
                                "Use advanced scan for more indepth searches or to search by file name or file type"));
    advancedButton->label()->setCaption(text("Drive", "AdvancedScan", "Advanced Scan"));
    statusLabel->setCaption(text("Drive", "Searching", "Searching for recoverable files..."));
    counterCaptions[0]->setCaption(withColon(ctx_.catalog, text("File", "FilesFound", "Files Found")));
    // The total follows its caption at 10 pixels, whatever the language's length.
    counterValues[0]->move(counterCaptions[0]->x() + counterCaptions[0]->width() + 10, counterValues[0]->y());
    static constexpr std::array<std::pair<const char*, const char*>, 6> kCategories {{
        {"Type13", "Documents"}, {"Type14", "Photos/Images"}, {"Type15", "Music/Audio/Video"},
        {"Type16", "Binary files"}, {"Type17", "Html & other web-files"}, {"Type18", "Other files"}}};
    // Category captions go to counters 1 to 6; counter 0 is the total set above.
    for (std::size_t i = 0; i < kCategories.size(); ++i)
        counterCaptions[i + 1]->setCaption(withColon(ctx_.catalog, text("File", kCategories[i].first, kCategories[i].second)));
    for (auto* value : counterValues)
        value->setCaption(QStringLiteral("0"));
    // Must come after the captions are set, since the columns are placed from the captions'
    // widths.
    layoutCategoryCounters();
    startButton->label()->setCaption(text("Buttons", "StartScan", "Start Scan"));
    stopButton->label()->setCaption(text("Buttons", "Stop", "Stop"));
}

void QuickScanPanel::layoutCategoryCounters()
{
    // Two columns of three categories; each column's counts stand after its longest caption,
    // and the second column keeps clear of the first column's counts, however long.
    constexpr int kFirstColumn = 30;
    constexpr int kSecondColumn = 300;
    constexpr int kValueOffset = 200;
    constexpr int kGap = 10;
    constexpr int kColumnGap = 24;
    // Room for a seven-digit count in the value font, so the second column stays clear of counts
    // up to 9,999,999.
    const int widestCount = counterValues[1]->fontMetrics().horizontalAdvance(QStringLiteral("0000000"));
    auto captionsRight = [this](std::size_t first) {
        int right = 0;
        for (std::size_t i = first; i < first + 3; ++i)
            right = std::max(right, counterCaptions[i]->x() + counterCaptions[i]->width());
        return right;
    };
    auto place = [this](std::size_t first, int captionX, int valueX) {
        for (std::size_t i = first; i < first + 3; ++i) {
            counterCaptions[i]->move(captionX, counterCaptions[i]->y());
            counterValues[i]->move(valueX, counterValues[i]->y());
        }
    };
    // Captions go to the column's x first so captionsRight measures their right edges from there.
    // Example: first captions ending at most at 180 give firstValues = max(230, 190) = 230; with
    // seven digits 56 wide, secondX = max(300, 230 + 56 + 24) = 310.
    place(1, kFirstColumn, kFirstColumn);
    const int firstValues = std::max(kFirstColumn + kValueOffset, captionsRight(1) + kGap);
    place(1, kFirstColumn, firstValues);
    const int secondX = std::max(kSecondColumn, firstValues + widestCount + kColumnGap);
    // The second column's captions are moved before they are measured, for the same reason as the
    // first's.
    place(4, secondX, secondX);
    place(4, secondX, std::max(secondX + kValueOffset, captionsRight(4) + kGap));
}

std::vector<QWidget*> QuickScanPanel::focusChain() const
{
    // Tab order: the drive box and Start, then the statistics' Advanced Scan button and the
    // progress view's Stop button.
    return {driveBox, startButton, advancedButton, stopButton};
}

void QuickScanPanel::showStep(const QString& text)
{
    stepLabel->setCaption(text);
    // Right-aligns the step to kStepRight: a label 180 pixels wide goes to x 596. An empty text
    // clears what a previous scan left.
    stepLabel->move(kStepRight - stepLabel->width(), kHeadingY);
}

void QuickScanPanel::Panel1Enter()
{
    auto& reg = ctx_.registry;
    // The date, found and recovered counts come from the current user's settings key; the date is
    // shown through shortDateText.
    const double lastRun = RegReadDate(reg, RegRoot::CurrentUser, SettingsKey, "LastRun");
    const auto found = RegReadInteger(reg, RegRoot::CurrentUser, SettingsKey, "nFound");
    const auto recovered = RegReadInteger(reg, RegRoot::CurrentUser, SettingsKey, "nRecovered");
    statValues_[0]->setCaption(shortDateText(lastRun));
    statValues_[1]->setCaption(QString::number(found));
    statValues_[2]->setCaption(QString::number(recovered));
    statistics->show();
    progress->hide();
}

void QuickScanPanel::beginScan()
{
    // Counters are cleared here because PanelProgress only writes the counts a scan reports, so a
    // category never reported would keep the last scan's number.
    for (auto* value : counterValues)
        value->setCaption(QStringLiteral("0"));
    statistics->hide();
    progress->show();
    driveBox->setEnabled(false);
    progressBar->setShownWidth(0);
    progressBar->show();
    progressLabel->setCaption({});
    progressLabel->show();
    showStep({});
    startButton->setEnabled(false);
    iconImage_->setEnabled(false);
    stopButton->setEnabled(true);
    // Focus moves to Stop only when it sat on a control about to be disabled; focus elsewhere is
    // left where it is.
    if (driveBox->hasFocus() || startButton->hasFocus())
        stopButton->setFocus(Qt::OtherFocusReason);
}

void QuickScanPanel::abandonScan()
{
    // finishScan enables the start controls again; Panel1Enter then swaps the statistics back in,
    // and focus goes to Start because Stop is now hidden.
    finishScan();
    Panel1Enter();
    startButton->setFocus(Qt::OtherFocusReason);
}

void QuickScanPanel::finishScan()
{
    // The progress view stays on screen with its final counts; only abandonScan goes back to the
    // statistics.
    driveBox->setEnabled(true);
    startButton->setEnabled(true);
    iconImage_->setEnabled(true);
    progressBar->setShownWidth(geometry::ProgressBarWidth);
    progressLabel->setCaption(QStringLiteral("100%"));
}

}  // namespace tallowin::app

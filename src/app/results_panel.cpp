#include "app/results_panel.h"

#include <QHeaderView>
#include <QPainter>

#include "app/texts.h"

namespace tallowin::app {
namespace {

constexpr QRect kCategoryList {0, 104, 250, 286};
constexpr QRect kFileList {258, 104, 542, 286};
constexpr std::array<int, 4> kColumnWidths {120, 260, 74, 64};
constexpr int kLinkRowY = 398;
constexpr int kLinkGap = 10;

QIcon magnifierIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colors::TextGrey, 2));
    p.drawEllipse(QRectF(2, 2, 8, 8));
    p.drawLine(QPointF(9, 9), QPointF(14, 14));
    return QIcon(QPixmap::fromImage(image));
}

}  // namespace

ResultsPanel::ResultsPanel(QWidget* parent, PanelContext context)
    : PanelBase(parent, "Panel4", context), columns_(0, static_cast<int>(kColumnWidths.size()))
{
    addHeading(PanelIcon::Results, "Panel4", colors::TabBlue);
    const QFont body = uiFont(fonts::BodyPx + 1);
    const QFont bold = uiFont(fonts::BodyPx + 1, true);

    resultsCaption = new TextLabel(this, "Panel4ResultsLabel1", QPoint(0, 82), body, colors::TextGrey);
    resultsTotal = new TextLabel(this, "Panel4ResultsLabel2", QPoint(0, 82), bold, colors::TabBlue);
    progressBar = new ImageView(this, QRect(138, 68, 500, 24), colors::ProgressGreen);
    progressBar->setObjectName(QStringLiteral("Panel4ProgressBar"));
    progressBar->hide();
    progressLabel = new TextLabel(this, "Panel4ProgressLabel", QPoint(646, 72), bold, colors::TabBlue);
    progressLabel->hide();

    categoryList = new QTreeWidget(this);
    categoryList->setObjectName(QStringLiteral("Panel4DList"));
    categoryList->setGeometry(kCategoryList);
    categoryList->setHeaderHidden(true);
    categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryList->setRootIsDecorated(false);

    fileList = new QTreeView(this);
    fileList->setObjectName(QStringLiteral("Panel4FList"));
    fileList->setGeometry(kFileList);
    fileList->setModel(&columns_);
    fileList->setRootIsDecorated(false);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setUniformRowHeights(true);
    fileList->setAlternatingRowColors(true);
    for (std::size_t column = 0; column < kColumnWidths.size(); ++column)
        fileList->header()->resizeSection(static_cast<int>(column), kColumnWidths[column]);

    findLabel = new TextLabel(this, "Panel4FindLabel", QPoint(0, kLinkRowY + 2), body, colors::TextGrey);
    findEdit = new QLineEdit(this);
    findEdit->setObjectName(QStringLiteral("Panel4FindEdit"));
    findButton = new QPushButton(this);
    findButton->setObjectName(QStringLiteral("Panel4FindButton"));
    findButton->setIcon(magnifierIcon());

    auto linkFont = body;
    linkFont.setUnderline(true);
    deselectLabel = new TextLabel(this, "Panel4DeselectLabel", QPoint(0, kLinkRowY + 2), linkFont, colors::TabBlue);
    selectLabel = new TextLabel(this, "Panel4SelectLabel", QPoint(0, kLinkRowY + 2), linkFont, colors::TabBlue);
    deselectLabel->makeClickable();
    selectLabel->makeClickable();

    previewButton = addButton(this, "Panel4Button1", {300, 428, 160, 40}, ButtonPalette::Green);
    recoverButton = addButton(this, "Panel4Button2", {470, 428, 160, 40}, ButtonPalette::Green);
    cancelButton = addButton(this, "Panel4Button3", {640, 428, 160, 40}, ButtonPalette::Grey);
    for (auto* button : {previewButton, recoverButton, cancelButton})
        hover_.add(button);
    connect(previewButton, &ImageButton::clicked, this, &ResultsPanel::previewClicked);
    connect(recoverButton, &ImageButton::clicked, this, &ResultsPanel::recoverClicked);
    connect(cancelButton, &ImageButton::clicked, this, &ResultsPanel::cancelClicked);
}

void ResultsPanel::setTexts()
{
    actionLabel_->setCaption(text("Process", "ScanResults", "Scan Results"));
    hintLabel_->setText(text("File", "Hint",
                             "Select the files you wish to recover and click Recover. Use the search box to search "
                             "for a specific file."));
    resultsCaption->setCaption(withColon(text("File", "TotalResults", "Total files found")));
    resultsTotal->move(resultsCaption->x() + resultsCaption->width() + 6, resultsTotal->y());
    columns_.setHorizontalHeaderLabels({text("File", "File", "File"), text("File", "Path", "Path"),
                                        text("File", "Date", "Date"), text("File", "Size", "Size")});
    columns_.horizontalHeaderItem(2)->setTextAlignment(Qt::AlignCenter);
    for (std::size_t column = 0; column < kColumnWidths.size(); ++column)
        fileList->header()->resizeSection(static_cast<int>(column), kColumnWidths[column]);

    findLabel->setCaption(text("Buttons", "Find2", "Find in results:"));
    findEdit->setGeometry(findLabel->width() + 6, kLinkRowY, 140, 24);
    findButton->setGeometry(findEdit->geometry().right() + 3, kLinkRowY, 24, 24);

    // "Select all" ends ten pixels left of "Deselect all", which ends at the list's right edge.
    deselectLabel->setCaption(text("MenuItems", "DeselectAll", "Deselect all"));
    deselectLabel->move(kFileList.right() + 1 - deselectLabel->width(), deselectLabel->y());
    selectLabel->setCaption(text("MenuItems", "SelectAll", "Select all"));
    selectLabel->move(deselectLabel->x() - selectLabel->width() - kLinkGap, selectLabel->y());

    previewButton->label()->setCaption(text("Buttons", "Preview", "Preview"));
    recoverButton->label()->setCaption(text("Buttons", "Recover", "Recover"));
    cancelButton->label()->setCaption(text("Buttons", "Cancel", "Cancel"));
}

}  // namespace tallowin::app

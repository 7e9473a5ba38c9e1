/*
 * Builds the Scan Results page and runs its handlers. The constructor lays out the category tree,
 * the file list over ResultsModel, the search row, the two selection links and three buttons, and
 * setTexts fills and places the captions once the catalog's language is known. Panel4Enter builds
 * the tree from the results store and lists the first type with finds. A tree click or a search
 * collects ResultRows, which showRows turns into ListRows for the model. Each listing and
 * selection handler runs inside a BusyScope, whose ScanActive flag makes the other handlers return
 * early until it ends; Preview reads the first selected row's bytes from the session and Cancel
 * asks before emitting closed.
 */
#include "app/results_panel.h"

#include <QApplication>
#include <QDesktopServices>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>

#include "app/category_icons.h"
#include "app/dialogs.h"
#include "app/preview_window.h"
#include "app/texts.h"
#include "results/preview_data.h"
#include "results/result_rows.h"

namespace tallowin::app {
namespace {

constexpr QRect kCategoryList {0, 104, 250, 286};
// QRect takes x, y, width, height, so the list's right() + 1 is 258 + 542 = 800; the total and the
// Deselect link are aligned to end there.
constexpr QRect kFileList {258, 104, 542, 286};
// The narrowest the columns are drawn; Date and Size widen for their heads, File takes what a
// typical name needs, and Path the rest of the list's width.
constexpr std::array<int, 4> kColumnWidths {120, 260, 74, 64};
// Multiplied by the font's average character width in fitColumns, then widened by the icon and the
// cell margins.
constexpr int kTypicalNameChars = 28;
// The y of the search box and button; the labels on that row sit 2 pixels lower so their text
// lines up with the box.
constexpr int kLinkRowY = 398;
constexpr int kLinkGap = 10;
constexpr int kTotalGap = 10;
// Above this many rows a listing shows the wait window while it is built.
constexpr std::size_t kWaitWindowRows = 100;
// Set only on the tree's child rows: the section name handed to findsOfSection, and the find count
// Panel4Enter reads to skip empty types. Group rows carry neither.
constexpr int kSectionRole = Qt::UserRole + 1;
constexpr int kCountRole = Qt::UserRole + 2;

// A 16×16 transparent image with a ring from 2 to 10 and a handle from (9,9) to (14,14), drawn
// antialiased in TextGrey.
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

// Sizes the tree's rows for captions wrapped at the width the tree gives them: the view itself
// measures every row as one line, however it then draws it.
class WrappingDelegate final : public QStyledItemDelegate {
public:
    explicit WrappingDelegate(QTreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem wrapped = option;
        int depth = 0;
        for (auto p = index.parent(); p.isValid(); p = p.parent())
            ++depth;
        // Example: a child row has depth 1, and the tree sets rootIsDecorated false and
        // indentation 12, so (1 − 1 + 1) × 12 = 12 pixels come off the viewport width; a group row
        // at depth 0 gets 0.
        const int indent = (depth - (tree_->rootIsDecorated() ? 0 : 1) + 1) * tree_->indentation();
        wrapped.rect.setWidth(tree_->viewport()->width() - std::max(0, indent));
        // The base class measures the caption, wrapped, against this rectangle; its width is what
        // forces the extra lines.
        wrapped.rect.setHeight(option.fontMetrics.height());
        wrapped.features |= QStyleOptionViewItem::WrapText;
        return QStyledItemDelegate::sizeHint(wrapped, index);
    }

private:
    QTreeView* tree_;
};

}  // namespace

// Sets ScanActive and the hourglass for one handler; both are put back however it ends. The
// window shows its tabs and close button disabled meanwhile.
class BusyScope {
public:
    // While the scope lives, ScanActive is true, so every handler and the selection slot that test
    // it do nothing.
    explicit BusyScope(ResultsPanel& panel) : panel_(panel)
    {
        panel_.ctx_.app.ScanActive.store(true);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        emit panel_.busyChanged(true);
    }
    // The destructor also runs when the handler leaves by return or exception, so the cursor, the
    // flag and the window's tabs are always restored.
    ~BusyScope()
    {
        QApplication::restoreOverrideCursor();
        panel_.ctx_.app.ScanActive.store(false);
        emit panel_.busyChanged(false);
    }
    // A copy would restore the cursor and clear the flag a second time.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ResultsPanel& panel_;
};

ResultsPanel::ResultsPanel(QWidget* parent, PanelContext context, ResultsPanelLinks links)
    : PanelBase(parent, "Panel4", context), links_(std::move(links)), model_(this)
{
    addHeading(PanelIcon::Results, "Panel4", colors::TabBlue);
    // The default opens the folder with the desktop's handler; anyone may assign a different
    // function to the public member.
    openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    const QFont body = uiFont(fonts::BodyPx + 1);
    const QFont bold = uiFont(fonts::BodyPx + 1, true);

    resultsCaption = new TextLabel(this, "Panel4ResultsLabel1", QPoint(0, 82), body, colors::TextGrey);
    resultsTotal = new TextLabel(this, "Panel4ResultsLabel2", QPoint(0, 82), bold, colors::TabBlue);
    // Stays hidden until a recovery run; its box matches the frame the run outlines around it.
    progressBar = new ImageView(this, QRect(138, 68, 500, 30), colors::ProgressGreen);
    progressBar->setObjectName(QStringLiteral("Panel4ProgressBar"));
    progressBar->hide();
    progressLabel = new TextLabel(this, "Panel4ProgressLabel", QPoint(646, 75), bold, colors::TabBlue);
    progressLabel->hide();

    categoryList = new QTreeWidget(this);
    categoryList->setObjectName(QStringLiteral("Panel4DList"));
    categoryList->setGeometry(kCategoryList);
    categoryList->setHeaderHidden(true);
    categoryList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    categoryList->setRootIsDecorated(false);
    categoryList->setItemsExpandable(false);
    // The delegate uses this indentation to work out how wide a child's caption may wrap.
    categoryList->setIndentation(12);
    // A caption longer than the tree is wide goes on over a second line instead of being cut:
    // the count at its end is what the user reads there.
    categoryList->setWordWrap(true);
    categoryList->setTextElideMode(Qt::ElideNone);
    categoryList->setItemDelegate(new WrappingDelegate(categoryList));
    // Its width, and so the rows' heights, never depend on whether the bar is needed.
    categoryList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(categoryList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { Panel4DListItemClick(item); });
    // The keyboard lists an item with Enter.
    connect(categoryList, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem* item) { Panel4DListItemClick(item); });

    fileList = new QTreeView(this);
    fileList->setObjectName(QStringLiteral("Panel4FList"));
    fileList->setGeometry(kFileList);
    // The model must be set before selectionModel() is asked for below, since the view creates
    // that selection model with it.
    fileList->setModel(&model_);
    fileList->setRootIsDecorated(false);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // With one height for all rows the view need not measure each of a large listing's rows.
    fileList->setUniformRowHeights(true);
    fileList->setAlternatingRowColors(true);
    fileList->setIconSize(QSize(16, 16));
    fileList->setTextElideMode(Qt::ElideMiddle);
    // A click on a column head sorts the rows by it; the list starts in the store's order.
    fileList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    fileList->setSortingEnabled(true);
    // Without this the last column would stretch over the widths fitColumns sets.
    fileList->header()->setStretchLastSection(false);
    // The hint follows every change of the selection: clicks, keys and the two links alike.
    connect(fileList->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Inside a BusyScope a select-all or a new listing can fire many changes; the handler
        // recounts once itself after the scope ends.
        if (!ctx_.app.ScanActive)
            refreshHint();
    });
    // A double-click previews, like the Preview button.
    connect(fileList, &QAbstractItemView::doubleClicked, this, [this] { Panel4Button1Click(); });

    findLabel = new TextLabel(this, "Panel4FindLabel", QPoint(0, kLinkRowY + 2), body, colors::TextGrey);
    findEdit = new QLineEdit(this);
    findEdit->setObjectName(QStringLiteral("Panel4FindEdit"));
    findButton = new QPushButton(this);
    findButton->setObjectName(QStringLiteral("Panel4FindButton"));
    findButton->setIcon(magnifierIcon());
    connect(findButton, &QPushButton::clicked, this, &ResultsPanel::Panel4FindButtonClick);
    // Enter in the box searches, like the button.
    connect(findEdit, &QLineEdit::returnPressed, this, &ResultsPanel::Panel4FindButtonClick);

    auto linkFont = body;
    linkFont.setUnderline(true);
    deselectLabel = new TextLabel(this, "Panel4DeselectLabel", QPoint(0, kLinkRowY + 2), linkFont, colors::TabBlue);
    selectLabel = new TextLabel(this, "Panel4SelectLabel", QPoint(0, kLinkRowY + 2), linkFont, colors::TabBlue);
    deselectLabel->makeClickable();
    selectLabel->makeClickable();
    connect(selectLabel, &TextLabel::clicked, this, &ResultsPanel::Panel4SelectLabelClick);
    connect(deselectLabel, &TextLabel::clicked, this, &ResultsPanel::Panel4DeselectLabelClick);

    previewButton = addButton(this, "Panel4Button1", {300, 428, 160, 40}, ButtonPalette::Green);
    recoverButton = addButton(this, "Panel4Button2", {470, 428, 160, 40}, ButtonPalette::Green);
    cancelButton = addButton(this, "Panel4Button3", {640, 428, 160, 40}, ButtonPalette::Grey);
    for (auto* button : {previewButton, recoverButton, cancelButton})
        hover_.add(button);
    connect(previewButton, &ImageButton::clicked, this, &ResultsPanel::Panel4Button1Click);
    connect(recoverButton, &ImageButton::clicked, this, &ResultsPanel::Panel4Button2Click);
    connect(cancelButton, &ImageButton::clicked, this, &ResultsPanel::Panel4Button3Click);
}

void ResultsPanel::setTexts()
{
    // Every width set below depends on a caption, so each caption is set before the widget that
    // follows it is placed.
    actionLabel_->setCaption(text("Process", "ScanResults", "Scan Results"));
    hintLabel_->setText(text("File", "Hint",
                             "Select the files you wish to recover and click Recover. Use the search box to search "
                             "for a specific file."));
    resultsCaption->setCaption(withColon(ctx_.catalog, text("File", "TotalResults", "Total files found")));
    // A first place, right of the caption; Panel4Enter later moves both to the list's right edge.
    resultsTotal->move(resultsCaption->x() + resultsCaption->width() + 6, resultsTotal->y());
    model_.setHeaders({text("File", "File", "File"), text("File", "Path", "Path"), text("File", "Date", "Date"),
                       text("File", "Size", "Size")});
    // The braced list fills StateTexts in its declaration order: unknown, intact, partly,
    // overwritten, rebuilt, encrypted.
    model_.setStateTexts({
        text("File", "StateUnknown", "How much of it is left cannot be told"),
        text("File", "StateIntact", "Intact: no other file uses its clusters"),
        text("File", "StatePartly", "Partly overwritten: %1 of its clusters belong to other files now"),
        text("File", "StateOverwritten", "Overwritten: its clusters belong to other files now"),
        text("File", "StateRebuilt", "Rebuilt: its clusters were chosen around the other files"),
        text("File", "StateEncrypted", "Encrypted: a copy would be unreadable"),
    });
    // Runs after setHeaders, since the sections' size hints depend on the head texts.
    fitColumns();

    findLabel->setCaption(text("Buttons", "Find2", "Find in results:"));
    findEdit->setGeometry(findLabel->width() + 6, kLinkRowY, 140, 24);
    findButton->setGeometry(findEdit->geometry().right() + 3, kLinkRowY, 24, 24);

    // "Select all" ends ten pixels left of "Deselect all", which ends at the list's right edge.
    deselectLabel->setCaption(text("MenuItems", "DeselectAll", "Deselect all"));
    // With an 800 px right edge, Deselect starts at 800 − its width, and Select ends 10 pixels
    // before that.
    deselectLabel->move(kFileList.right() + 1 - deselectLabel->width(), deselectLabel->y());
    selectLabel->setCaption(text("MenuItems", "SelectAll", "Select all"));
    selectLabel->move(deselectLabel->x() - selectLabel->width() - kLinkGap, selectLabel->y());

    previewButton->label()->setCaption(text("Buttons", "Preview", "Preview"));
    recoverButton->label()->setCaption(text("Buttons", "Recover", "Recover"));
    cancelButton->label()->setCaption(text("Buttons", "Cancel", "Cancel"));
}

std::vector<QWidget*> ResultsPanel::focusChain() const
{
    // The keyboard's focus order: the two lists, the search row, the links left to right, then the
    // buttons.
    return {categoryList, fileList,      findEdit,      findButton,  selectLabel,
            deselectLabel, previewButton, recoverButton, cancelButton};
}

void ResultsPanel::fitColumns()
{
    auto* header = fileList->header();
    const QFontMetrics list(fileList->font());
    // Date and size as wide as their heads (with the sort mark) and their longest texts.
    const int cellMargins = 2 * fileList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, fileList) + 8;
    const int date = std::max({kColumnWidths[2], header->sectionSizeHint(ResultsModel::DateColumn),
                               list.horizontalAdvance(QStringLiteral("00/00/0000")) + cellMargins});
    const int size = std::max({kColumnWidths[3], header->sectionSizeHint(ResultsModel::SizeColumn),
                               list.horizontalAdvance(QStringLiteral("0000000 kb")) + cellMargins});
    // The file name: room for a typical name beside its icon.
    const int name = std::max({kColumnWidths[0], header->sectionSizeHint(ResultsModel::NameColumn),
                               list.averageCharWidth() * kTypicalNameChars + fileList->iconSize().width() + cellMargins});
    // The space inside the frame, minus room for a vertical scroll bar. Example: frame 1 and bar
    // 16 give 542 − 2 − 16 = 524.
    const int room = kFileList.width() - 2 * fileList->frameWidth()
                     - fileList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, fileList);
    // With name 260, date 74 and size 64, Path gets 524 − 398 = 126 unless its head needs more;
    // when the others take all the room, Path keeps only its head's width.
    const int path = std::max(header->sectionSizeHint(ResultsModel::PathColumn), room - name - date - size);
    header->resizeSection(ResultsModel::NameColumn, name);
    header->resizeSection(ResultsModel::PathColumn, path);
    header->resizeSection(ResultsModel::DateColumn, date);
    header->resizeSection(ResultsModel::SizeColumn, size);
}

QString ResultsPanel::selectionHint(int selected) const
{
    // Reads like "3 of 1200 files selected for recovery"; the total is the store's FilesFound, not
    // the rows now listed.
    return QString::number(selected) + QLatin1Char(' ') + text("File", "of", "of") + QLatin1Char(' ')
           + QString::number(ctx_.app.results().FilesFound) + QLatin1Char(' ')
           + text("File", "SelectedFiles", "files selected for recovery");
}

void ResultsPanel::refreshHint() { hintLabel_->setText(selectionHint(selectedCount())); }

// Sorted spans are merged so overlapping ranges count once. Example: (0,4), (3,6), (10,10) give 5,
// then rows 5–6 for 2, then 1: 8.
int ResultsPanel::selectedCount() const
{
    // Counted over the selection's ranges: a select-all of 100,000 rows is one range.
    std::vector<std::pair<int, int>> spans;
    for (const auto& range : fileList->selectionModel()->selection())
        spans.emplace_back(range.top(), range.bottom());
    std::sort(spans.begin(), spans.end());
    int count = 0;
    int coveredTo = -1;
    for (const auto& [top, bottom] : spans) {
        const int from = std::max(top, coveredTo + 1);
        if (bottom >= from)
            count += bottom - from + 1;
        coveredTo = std::max(coveredTo, bottom);
    }
    return count;
}

std::vector<bool> ResultsPanel::selectedRows() const
{
    // One flag per model row; since the model sorts its own rows, a view row number indexes rows()
    // directly.
    std::vector<bool> selected(model_.rows().size(), false);
    for (const auto& range : fileList->selectionModel()->selection())
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (r >= 0 && static_cast<std::size_t>(r) < selected.size())
                selected[static_cast<std::size_t>(r)] = true;
    return selected;
}

// Each group row shows its group's total; each child shows its type's count with its icon, section
// and count stored in the roles.
void ResultsPanel::buildTree()
{
    const auto& store = ctx_.app.results();
    const QString files = text("File", "Files", "files");
    categoryList->clear();
    QFont groupFont = categoryList->font();
    groupFont.setBold(true);
    const auto& groups = CategoryGroups();
    for (const auto& group : groups) {
        auto* groupItem = new QTreeWidgetItem(categoryList);
        const auto groupName = text("File", group.key, group.english).toStdString();
        groupItem->setText(0, QString::fromStdString(namedCaption(groupName, groupCount(store, group), files.toStdString())));
        groupItem->setFont(0, groupFont);
        groupItem->setForeground(0, colors::TabBlue);
        // Enabled but not selectable, so a group row cannot become the current listing.
        groupItem->setFlags(Qt::ItemIsEnabled);
        for (const auto& item : group.items) {
            const auto n = itemCount(store, item);
            // Items with no catalog key use their English text in a code caption, untranslated.
            const std::string caption = item.key.empty()
                                            ? codeCaption(item.english, n, files.toStdString())
                                            : namedCaption(text("File", item.key, item.english).toStdString(), n,
                                                           files.toStdString());
            auto* child = new QTreeWidgetItem(groupItem);
            child->setText(0, QString::fromStdString(caption));
            child->setIcon(0, categoryIcon(item.icon));
            child->setData(0, kSectionRole,
                           QString::fromLatin1(item.section.data(), static_cast<qsizetype>(item.section.size())));
            child->setData(0, kCountRole, QVariant::fromValue(static_cast<qulonglong>(n)));
        }
    }
    // Needed because setItemsExpandable(false) leaves the user no way to open a group.
    categoryList->expandAll();
}

void ResultsPanel::Panel4Enter(const QString& mask)
{
    static_cast<void>(mask);
    auto& app = ctx_.app;
    // Held true while the tree and labels are rebuilt so the handlers and the selection slot stay
    // idle, and cleared before the automatic listing below, which would otherwise return early.
    app.ScanActive = true;
    // A new scan's list starts in the store's order.
    fileList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Sets the model's sort column to −1, so the next setRows keeps the store's order.
    model_.sort(-1);
    model_.clear();
    findEdit->clear();
    buildTree();
    resultsTotal->setCaption(QString::number(app.results().categoryTotal()));
    // The total stands at the list's right edge, its caption ten pixels to its left.
    resultsTotal->move(kFileList.right() + 1 - resultsTotal->width(), resultsTotal->y());
    resultsCaption->move(resultsTotal->x() - kTotalGap - resultsCaption->width(), resultsCaption->y());
    hintLabel_->setText(selectionHint(0));
    categoryList->setFocus();
    app.ScanActive = false;
    // The list shows the first type that holds finds at once, rather than an empty page.
    for (int g = 0; g < categoryList->topLevelItemCount(); ++g) {
        const auto* group = categoryList->topLevelItem(g);
        for (int i = 0; i < group->childCount(); ++i) {
            auto* item = group->child(i);
            if (item->data(0, kCountRole).toULongLong() == 0)
                continue;
            categoryList->setCurrentItem(item);
            Panel4DListItemClick(item);
            return;
        }
    }
}

void ResultsPanel::showRows(std::vector<ResultRow> rows)
{
    std::unique_ptr<WaitWindow> wait;
    // Only listings of more than 100 rows show the wait window; smaller ones build without it.
    if (rows.size() > kWaitWindowRows) {
        wait = std::make_unique<WaitWindow>(window(), ctx_.catalog,
                                            links_.animationFile ? links_.animationFile() : std::filesystem::path {});
        wait->show();
    }
    std::vector<ListRow> listed;
    listed.reserve(rows.size());
    for (auto& row : rows) {
        // Pumped once per row so the wait window keeps drawing; handlers reached meanwhile see
        // ScanActive and return.
        ctx_.app.pump->pump();
        listed.push_back(makeListRow(std::move(row)));
    }
    model_.setRows(std::move(listed));
    // Closed only after the model holds the rows, so the window covers the whole build.
    if (wait)
        wait->close();
}

void ResultsPanel::Panel4DListItemClick(QTreeWidgetItem* item)
{
    // Group rows have no parent and carry no section, so they list nothing.
    if (ctx_.app.ScanActive || item == nullptr || item->parent() == nullptr)
        return;
    {
        BusyScope busy(*this);
        model_.clear();
        const auto section = item->data(0, kSectionRole).toString().toStdString();
        showRows(findsOfSection(ctx_.app.results(), section));
    }
    // The new listing has no selection, and the selection slot was idle during the scope, so the
    // hint is reset here.
    hintLabel_->setText(selectionHint(0));
}

void ResultsPanel::Panel4FindButtonClick()
{
    // Empty search text leaves the current listing as it is.
    if (ctx_.app.ScanActive || findEdit->text().isEmpty())
        return;
    {
        BusyScope busy(*this);
        model_.clear();
        std::vector<ResultRow> rows;
        for (auto& find : searchFinds(ctx_.app.results(), findEdit->text().toStdString()))
            rows.push_back(std::move(find.row));
        showRows(std::move(rows));
    }
    hintLabel_->setText(selectionHint(0));
    // Shown after the scope has ended, so the normal cursor is back for the message.
    if (model_.rowCount() == 0)
        ctx_.ShowInfo(text("File", "Message15", "No such file found!"));
}

void ResultsPanel::Panel4SelectLabelClick()
{
    if (ctx_.app.ScanActive || model_.rowCount() == 0)
        return;
    {
        BusyScope busy(*this);
        fileList->setFocus();
        // One range over all rows; the count is made once by refreshHint after the scope, not per
        // change.
        fileList->selectAll();
    }
    refreshHint();
}

void ResultsPanel::Panel4DeselectLabelClick()
{
    if (ctx_.app.ScanActive || model_.rowCount() == 0)
        return;
    {
        BusyScope busy(*this);
        fileList->setFocus();
        fileList->clearSelection();
    }
    refreshHint();
}

void ResultsPanel::Panel4Button1Click()
{
    if (ctx_.app.ScanActive || ctx_.app.Quitting || model_.rowCount() == 0)
        return;
    // With whole-row selection each selected row appears once here.
    const auto selected = fileList->selectionModel()->selectedRows();
    if (selected.isEmpty())
        return;
    // The lowest view row among the selection is the one previewed.
    int first = selected.front().row();
    for (const auto& index : selected)
        first = std::min(first, index.row());
    const ResultRow row = model_.rows()[static_cast<std::size_t>(first)].row;
    // Checked before any bytes are read from the drive.
    if (previewRefused(row)) {
        ctx_.ShowInfo(text("File", "Message4", "Preview is impossible!"));
        return;
    }
    if (!ctx_.app.session)
        return;
    const auto read = ReadPreviewBytes(*ctx_.app.session, row);
    // Any other source check means the drive is no longer the one scanned, and no preview opens.
    if (read.source != SourceCheck::Same) {
        ctx_.ShowInfo(text(messages::DriveGone.section, messages::DriveGone.key, messages::DriveGone.english));
        return;
    }
    PreviewWindow preview(window(), ctx_.catalog, row, read.bytes);
    // Modal: the page waits here until the preview closes.
    preview.exec();
}

void ResultsPanel::Panel4Button3Click()
{
    if (ctx_.app.ScanActive)
        return;
    {
        // The box lives in its own block so it is destroyed before the lists are cleared.
        CloseResultsBox box(window(), ctx_.catalog);
        box.exec();
        if (box.answer() != QuestionDialog::kYes)
            return;
    }
    // Only the tree and the list are emptied here; the window reacts to closed.
    categoryList->clear();
    model_.clear();
    emit closed();
}

}  // namespace tallowin::app

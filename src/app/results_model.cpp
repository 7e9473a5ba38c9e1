/*
 * Serves the results list to a Qt view: four columns of strings already formatted in each row, a
 * tooltip naming how recoverable the find is, and a file icon with a coloured corner mark for
 * every state but Intact and Unknown. setRows and sort both order rows through sortedOrder;
 * setRows applies the last requested sort before a model reset, while sort reorders in place and
 * moves persistent indexes so selection and current row follow. Marked icons are painted once per
 * suffix and state and kept in a cache.
 */
#include "app/results_model.h"

#include <QFileInfo>
#include <QPainter>

#include "app/look.h"

namespace tallowin::app {
namespace {

constexpr int kIconPx = 16;
// The mark fills the bottom-right 8 pixels of the 16-pixel icon.
constexpr int kMarkPx = 8;

QColor markColor(Recoverability state)
{
    // An invalid colour, returned for Intact and Unknown, means no mark; markedIcon and iconOf
    // test for it.
    switch (state) {
    case Recoverability::PartlyOverwritten: return {0xE6, 0x7E, 0x22};
    case Recoverability::Overwritten: return {0xC0, 0x39, 0x2B};
    case Recoverability::Rebuilt: return {0x29, 0x80, 0xB9};
    case Recoverability::Encrypted: return {0x8E, 0x44, 0xAD};
    case Recoverability::Intact:
    case Recoverability::Unknown: break;
    }
    return {};
}

}  // namespace

QIcon markedIcon(const QIcon& icon, Recoverability state)
{
    const QColor color = markColor(state);
    if (!color.isValid())
        return icon;
    QPixmap pixmap = icon.pixmap(kIconPx, kIconPx);
    // With no 16-pixel pixmap to draw on, a transparent one is used, so the mark still shows
    // alone.
    if (pixmap.isNull()) {
        pixmap = QPixmap(kIconPx, kIconPx);
        pixmap.fill(Qt::transparent);
    }
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The mark starts at (8, 8) and is 7.5 wide, so the 1-pixel white outline stays inside the
    // 16-pixel image.
    const QRectF mark(kIconPx - kMarkPx, kIconPx - kMarkPx, kMarkPx - 0.5, kMarkPx - 0.5);
    p.setPen(QPen(Qt::white, 1));
    p.setBrush(color);
    p.drawEllipse(mark);
    // What the mark says, drawn in it: a half for partly, a cross for overwritten, a bar of a
    // lock for encrypted, a dot for rebuilt.
    p.setPen(QPen(Qt::white, 1.2));
    const QPointF c = mark.center();
    switch (state) {
    case Recoverability::PartlyOverwritten:
        p.setBrush(Qt::white);
        // Qt angles are in sixteenths of a degree: from 90° (top) a span of 180° counter-clockwise
        // fills the left half.
        p.drawPie(mark.adjusted(1.5, 1.5, -1.5, -1.5), 90 * 16, 180 * 16);
        break;
    case Recoverability::Overwritten:
        p.drawLine(c + QPointF(-1.8, -1.8), c + QPointF(1.8, 1.8));
        p.drawLine(c + QPointF(-1.8, 1.8), c + QPointF(1.8, -1.8));
        break;
    case Recoverability::Encrypted: p.drawLine(c + QPointF(-2, 0), c + QPointF(2, 0)); break;
    case Recoverability::Rebuilt:
        p.setBrush(Qt::white);
        p.drawEllipse(c, 1.2, 1.2);
        break;
    case Recoverability::Intact:
    case Recoverability::Unknown: break;
    }
    return QIcon(pixmap);
}

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent)
{
    // English headers until setHeaders gives the translated ones.
    headers_ = {QStringLiteral("File"), QStringLiteral("Path"), QStringLiteral("Date"), QStringLiteral("Size")};
}

void ResultsModel::setHeaders(const QStringList& headers)
{
    // A list of the wrong length is ignored, so headers_ always has ColumnCount entries, which
    // headerData indexes.
    if (headers.size() != ColumnCount)
        return;
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void ResultsModel::setStateTexts(StateTexts texts) { states_ = std::move(texts); }

void ResultsModel::applySort(std::vector<ListRow>& rows) const
{
    // A column of -1 means no sort was asked for, and the rows keep their given order.
    if (sortColumn_ < 0 || sortColumn_ >= ColumnCount)
        return;
    const auto order = sortedOrder(rows, static_cast<ListColumn>(sortColumn_), sortOrder_ == Qt::DescendingOrder);
    std::vector<ListRow> sorted;
    sorted.reserve(rows.size());
    // order lists old positions in their new order, and each row is moved out of its old place
    // once.
    for (const auto i : order)
        sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

void ResultsModel::setRows(std::vector<ListRow> rows)
{
    // Sorting before the reset means the view never sees the new rows unsorted.
    applySort(rows);
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ResultsModel::clear() { setRows({}); }

void ResultsModel::sort(int column, Qt::SortOrder order)
{
    // Stored even when there are no rows, so the next setRows sorts the same way.
    sortColumn_ = column;
    sortOrder_ = order;
    if (column < 0 || column >= ColumnCount || rows_.empty())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const auto moved = sortedOrder(rows_, static_cast<ListColumn>(column), order == Qt::DescendingOrder);
    std::vector<int> newRowOf(rows_.size());
    std::vector<ListRow> sorted;
    sorted.reserve(rows_.size());
    for (std::size_t to = 0; to < moved.size(); ++to) {
        // newRowOf maps an old row to its new one: moved = {2, 0, 1} gives newRowOf = {1, 2, 0}.
        newRowOf[moved[to]] = static_cast<int>(to);
        sorted.push_back(std::move(rows_[moved[to]]));
    }
    rows_ = std::move(sorted);
    // The selection and the current row follow their rows to their new places.
    const auto before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& index : before)
        after << this->index(newRowOf[static_cast<std::size_t>(index.row())], index.column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString ResultsModel::stateText(const Find& find) const
{
    switch (find.state) {
    case Recoverability::Intact: return states_.intact;
    // The copy is replaced into, so the stored text keeps its "%1" for the next row; every "%1"
    // becomes the find's count of clusters in use.
    case Recoverability::PartlyOverwritten: return QString(states_.partly).replace(QLatin1String("%1"), QString::number(find.clustersInUse));
    case Recoverability::Overwritten: return states_.overwritten;
    case Recoverability::Rebuilt: return states_.rebuilt;
    case Recoverability::Encrypted: return states_.encrypted;
    case Recoverability::Unknown: break;
    }
    return states_.unknown;
}

QIcon ResultsModel::iconOf(const ListRow& row) const
{
    const QString name = QString::fromStdString(row.row.name);
    const QIcon icon = icons_.iconFor(name);
    const auto state = row.row.find.state;
    if (!markColor(state).isValid())
        return icon;
    // Cached by lowercased suffix and state, so all names with one suffix and state share the icon
    // painted for the first of them.
    const QString key = QFileInfo(name).suffix().toLower() + QLatin1Char('/') + QString::number(static_cast<int>(state));
    auto it = marked_.find(key);
    if (it == marked_.end())
        it = marked_.emplace(key, markedIcon(icon, state)).first;
    return it->second;
}

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid, out-of-range and child indexes before rows_ is indexed.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case NameColumn: return QString::fromStdString(row.row.name);
        case PathColumn: return QString::fromStdString(row.path);
        case DateColumn: return QString::fromStdString(row.date);
        case SizeColumn: return QString::fromStdString(row.size);
        default: return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        // The whole name or folder, which a narrow column cuts, and how recoverable the find is.
        const QString state = stateText(row.row.find);
        switch (index.column()) {
        case NameColumn: return QString::fromStdString(row.row.name) + QLatin1Char('\n') + state;
        case PathColumn: return QString::fromStdString(row.path) + QLatin1Char('\n') + state;
        default: return state;
        }
    }
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return iconOf(row);
    // Overwritten finds are greyed in every column.
    if (role == Qt::ForegroundRole && row.row.find.state == Recoverability::Overwritten)
        return colors::DisabledText;
    if (role == Qt::TextAlignmentRole) {
        if (index.column() == DateColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    }
    return {};
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and sections outside the four columns get nothing.
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return headers_[section];
    if (role == Qt::TextAlignmentRole && section == DateColumn)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    return {};
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Rows can be selected but not edited, dragged or expanded.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace tallowin::app

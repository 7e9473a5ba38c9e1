#include "app/results_model.h"

namespace tallowin::app {

ResultsModel::ResultsModel(QObject* parent) : QAbstractTableModel(parent)
{
    headers_ = {QStringLiteral("File"), QStringLiteral("Path"), QStringLiteral("Date"), QStringLiteral("Size")};
}

void ResultsModel::setHeaders(const QStringList& headers)
{
    if (headers.size() != ColumnCount)
        return;
    headers_ = headers;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

void ResultsModel::setRows(std::vector<ListRow> rows)
{
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

void ResultsModel::clear() { setRows({}); }

int ResultsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ResultsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant ResultsModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn: return QString::fromStdString(row.row.name);
        case PathColumn: return QString::fromStdString(row.path);
        case DateColumn: return QString::fromStdString(row.date);
        case SizeColumn: return QString::fromStdString(row.size);
        default: return {};
        }
    }
    if (role == Qt::DecorationRole && index.column() == NameColumn)
        return icons_.iconFor(QString::fromStdString(row.row.name));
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
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace tallowin::app

#pragma once
// The file list's model: a thin table over the listed rows. The view asks only for the rows
// it shows, so a list of 100,000 finds costs nothing until it is scrolled. A click on a column
// head sorts the rows themselves, so the row a view index names is the row Preview and Recover
// take. Each row tells how recoverable its find is: a mark on its icon, a grey text when its
// data belongs to other files now, and a sentence in its tooltip.
#include <QAbstractTableModel>
#include <QStringList>

#include <array>
#include <unordered_map>
#include <vector>

#include "app/category_icons.h"
#include "results/results_view.h"

namespace tallowin::app {

// The sentences that name each recoverability in the catalog's language; `partly` holds "%1"
// where the number of clusters in use goes.
struct StateTexts {
    QString unknown;
    QString intact;
    QString partly;
    QString overwritten;
    QString rebuilt;
    QString encrypted;
};

class ResultsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, PathColumn, DateColumn, SizeColumn, ColumnCount };

    explicit ResultsModel(QObject* parent = nullptr);

    void setHeaders(const QStringList& headers);
    void setStateTexts(StateTexts texts);
    // The rows of a new listing, in the order of the sort the user chose, if any.
    void setRows(std::vector<ListRow> rows);
    void clear();
    [[nodiscard]] const std::vector<ListRow>& rows() const { return rows_; }
    // The sentence a row's tooltip gives for its find's recoverability.
    [[nodiscard]] QString stateText(const Find& find) const;
    // -1 while the rows are in store order.
    [[nodiscard]] int sortColumn() const { return sortColumn_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Sorts by a column (-1: back to the order of the store for the next listing).
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    [[nodiscard]] QIcon iconOf(const ListRow& row) const;
    void applySort(std::vector<ListRow>& rows) const;

    std::vector<ListRow> rows_;
    QStringList headers_;
    StateTexts states_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    mutable FileIconCache icons_;
    mutable std::unordered_map<QString, QIcon> marked_;  // file icon with a state mark, per extension and state
};

// The file-type icon with the mark of a recoverability drawn in its lower right corner; the
// icon itself for intact finds and finds whose state nothing tells.
[[nodiscard]] QIcon markedIcon(const QIcon& icon, Recoverability state);

}  // namespace tallowin::app

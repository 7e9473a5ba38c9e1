#pragma once
// The file list's model: a thin table over the listed rows. The view asks only for the rows
// it shows, so a list of 100,000 finds costs nothing until it is scrolled.
#include <QAbstractTableModel>
#include <QStringList>

#include <vector>

#include "app/category_icons.h"
#include "results/results_view.h"

namespace tallowin::app {

class ResultsModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, PathColumn, DateColumn, SizeColumn, ColumnCount };

    explicit ResultsModel(QObject* parent = nullptr);

    void setHeaders(const QStringList& headers);
    void setRows(std::vector<ListRow> rows);
    void clear();
    [[nodiscard]] const std::vector<ListRow>& rows() const { return rows_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ListRow> rows_;
    QStringList headers_;
    mutable FileIconCache icons_;
};

}  // namespace tallowin::app

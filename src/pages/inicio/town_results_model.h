#pragma once

#include <QAbstractListModel>
#include <memory>

#include "town_filter.h"

namespace delivery {

// The towns a search found, one row "provincia : municipio" each, read from the catalogue as
// the rows are painted: a search of one letter finds thousands of towns, and none of them
// costs anything until it is shown. A town whose state has no text "nombre" shows the
// placeholder row.
class TownResultsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TownResultsModel(QObject* parent = nullptr);

    // Shares the results; new results reset the model.
    void setResults(std::shared_ptr<const TownResults> results);
    const std::shared_ptr<const TownResults>& results() const { return results_; }

    // Without the checks of the general model: a view asks for every row's index as it lays
    // the rows out.
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::optional<QString> rowText(int row) const;

    std::shared_ptr<const TownResults> results_;
};

}  // namespace delivery

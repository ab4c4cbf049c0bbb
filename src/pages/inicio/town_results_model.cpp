/*
 * Presents shared search results to a list view as a flat list whose text is put together on
 * request. setResults() swaps the shared pointer inside a model reset, and index(), rowCount() and
 * data() then read through it, so it must never be null.
 */
#include "town_results_model.h"

#include "utils/widgets/record_list_model.h"

namespace delivery {

TownResultsModel::TownResultsModel(QObject* parent)
    : QAbstractListModel(parent), results_(std::make_shared<const TownResults>()) {}

void TownResultsModel::setResults(std::shared_ptr<const TownResults> results) {
    beginResetModel();
    results_ = std::move(results);
    endResetModel();
}

QModelIndex TownResultsModel::index(int row, int column, const QModelIndex& parent) const {
    // With 3 matches, rows 0 to 2 in column 0 get an index; row 3, row -1 or a valid parent gives
    // the invalid one.
    if (column != 0 || row < 0 || parent.isValid() ||
        static_cast<std::size_t>(row) >= results_->matches.size()) {
        return {};
    }
    return createIndex(row, 0);
}

int TownResultsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(results_->matches.size());
}

std::optional<QString> TownResultsModel::rowText(int row) const {
    // The access is unchecked: the row must lie within the matches, which data() ensures before it
    // calls.
    const TownMatch& match = results_->matches[static_cast<std::size_t>(row)];
    const std::optional<std::string_view> provincia = results_->stateName(match).text();
    if (!provincia) return std::nullopt;
    const std::string_view municipio = results_->townName(match);
    return QString::fromUtf8(provincia->data(), std::ssize(*provincia)) + QStringLiteral(" : ") +
           QString::fromUtf8(municipio.data(), std::ssize(municipio));
}

QVariant TownResultsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        !widgets::RecordListModel::isTextRole(role)) {
        return {};
    }
    return widgets::RecordListModel::textRoleData(rowText(index.row()), role);
}

Qt::ItemFlags TownResultsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace delivery

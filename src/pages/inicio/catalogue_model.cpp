/*
 * Serves a parsed JSON document to item views as states with towns beneath them. The document is
 * stored beside the element references taken from it, and a state's towns are listed only when the
 * text of one of them is first asked for. The internal id carries the whole parent link: index()
 * writes it, and parent() and textOf() work back from it, so the tree needs no node objects.
 */
#include "catalogue_model.h"

#include <QFont>

#include "utils/widgets/record_list_model.h"

namespace delivery {

namespace {

std::optional<QString> nombreOf(json::Ref record) {
    const std::optional<std::string_view> nombre = record.member("nombre").text();
    if (!nombre) return std::nullopt;
    // The length is passed along because a string_view need not end in a null character.
    return QString::fromUtf8(nombre->data(), std::ssize(*nombre));
}

}  // namespace

CatalogueModel::CatalogueModel(QObject* parent) : QAbstractItemModel(parent) {}

void CatalogueModel::setStates(json::Document estados) {
    beginResetModel();
    estados_ = std::move(estados);
    // Taken from the stored document, so this must follow the move. The fresh town slots below
    // drop the lists read from the previous catalogue.
    states_ = estados_.root().elements();
    towns_.assign(states_.size(), std::nullopt);
    endResetModel();
}

const std::vector<json::Ref>* CatalogueModel::townsOf(int stateRow) const {
    std::optional<Towns>& towns = towns_[static_cast<std::size_t>(stateRow)];
    if (!towns) {
        const json::Ref list = state(stateRow).member("towns");
        towns = Towns{list.isArray(), list.elements()};
    }
    // An empty list still gives a pointer, to an empty vector; null is kept for a "towns" of
    // another kind.
    return towns->isList ? &towns->rows : nullptr;
}

QModelIndex CatalogueModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0 || row >= rowCount(parent)) return {};
    if (!parent.isValid()) return createIndex(row, 0, quintptr(0));
    // Town 4 of state 2 gets id 3, and parent() takes the 1 off again to reach row 2. Without the
    // added 1, the towns of state 0 would pass for states.
    return createIndex(row, 0, quintptr(parent.row()) + 1);
}

QModelIndex CatalogueModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || !isTown(child)) return {};
    return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
}

int CatalogueModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(states_.size());
    // With no rows under a town, index() refuses every child asked of it, which keeps the tree at
    // two levels.
    if (isTown(parent)) return 0;
    // Counted without listing them: a view asks every state as it lays the states out.
    const json::Ref towns = state(parent.row()).member("towns");
    // A "towns" that is not a list opens to one placeholder row.
    return towns.isArray() ? static_cast<int>(towns.size()) : 1;
}

int CatalogueModel::columnCount(const QModelIndex&) const { return 1; }

bool CatalogueModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

std::optional<QString> CatalogueModel::textOf(const QModelIndex& index) const {
    if (!isTown(index)) return nombreOf(state(index.row()));
    const std::vector<json::Ref>* towns = townsOf(static_cast<int>(index.internalId() - 1));
    if (!towns) return std::nullopt;
    return nombreOf((*towns)[static_cast<std::size_t>(index.row())]);
}

QVariant CatalogueModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !widgets::RecordListModel::isTextRole(role)) return {};
    const std::optional<QString> text = textOf(index);
    // Only states get their font here, in italics too when they have no text to show; a town's
    // font comes from the shared text roles below.
    if (role == Qt::FontRole && !isTown(index)) {
        // States stand out from their towns.
        QFont font;
        font.setBold(true);
        font.setItalic(!text);
        return font;
    }
    return widgets::RecordListModel::textRoleData(text, role);
}

Qt::ItemFlags CatalogueModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    if (isTown(index)) return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled;
}

}  // namespace delivery

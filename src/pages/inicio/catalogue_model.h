#pragma once

#include <QAbstractItemModel>
#include <optional>
#include <vector>

#include "providers/json/json_document.h"

namespace delivery {

// The catalogue as a two-level tree: one row per state, titled with its "nombre", holding one
// row per town with the town's "nombre". Towns never have children, which lets a view skip
// asking. A state or town that cannot be shown (its "nombre" is not a text, its "towns" is not
// a list, a town is not a record) shows a placeholder row instead.
class CatalogueModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit CatalogueModel(QObject* parent = nullptr);

    // Shares the catalogue instead of copying it; a new catalogue resets the model.
    void setStates(json::Document estados);
    const json::Document& states() const { return estados_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // A town row's internal id is its state's row plus one; a state row's is 0.
    static bool isTown(const QModelIndex& index) { return index.internalId() != 0; }
    json::Ref state(int row) const { return states_[static_cast<std::size_t>(row)]; }
    // The state's towns, or null when its "towns" is not a list; listed when first asked for.
    const std::vector<json::Ref>* townsOf(int stateRow) const;
    std::optional<QString> textOf(const QModelIndex& index) const;

    json::Document estados_;
    std::vector<json::Ref> states_;
    struct Towns {
        bool isList = false;
        std::vector<json::Ref> rows;
    };
    mutable std::vector<std::optional<Towns>> towns_;  // by state row
};

}  // namespace delivery

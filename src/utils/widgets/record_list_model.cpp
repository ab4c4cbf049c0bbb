/*
 * Serves rows from a shared, read-only JSON array and renders a record anew at each request for a
 * text role, so no rendered text is stored. A render that yields nothing becomes the placeholder
 * in textRoleData, which needs no model instance. The array pointer starts at an empty array and
 * is dereferenced without a check, so setRecords needs a non-null one.
 */
#include "record_list_model.h"
#include "providers/json/json_access.h"

#include <QFont>
#include <algorithm>

namespace delivery::widgets {

RecordListModel::RecordListModel(Render render, QObject* parent)
    : QAbstractListModel(parent),
      render_(std::move(render)),
      records_(std::make_shared<const Json>(Json::array())) {}

void RecordListModel::setRecords(std::shared_ptr<const Json> records) {
    // The swap stands between the two reset calls so that views drop their old indexes before they
    // count rows again.
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
}

bool RecordListModel::allRender() const {
    return std::all_of(records_->begin(), records_->end(),
                       [this](const Json& r) { return render_(r).has_value(); });
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_->size());
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
    // Other roles return here, before the render function runs.
    if (!index.isValid() || index.row() >= rowCount() || !isTextRole(role)) return {};
    return textRoleData(render_(record(index.row())), role);
}

bool RecordListModel::isTextRole(int role) {
    return role == Qt::DisplayRole || role == Qt::AccessibleTextRole ||
           role == Qt::ForegroundRole || role == Qt::FontRole;
}

QVariant RecordListModel::textRoleData(const std::optional<QString>& text, int role) {
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return text.value_or(placeholder());
        case Qt::ForegroundRole:
            // An empty QVariant leaves the colour of a good row to the view.
            return text ? QVariant() : QVariant(placeholderColor());
        case Qt::FontRole: {
            if (text) return {};
            QFont font;
            font.setItalic(true);
            return font;
        }
        default:
            return {};
    }
}

Qt::ItemFlags RecordListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString RecordListModel::placeholder() { return QStringLiteral("(registro no válido)"); }

QColor RecordListModel::placeholderColor() { return QColor(0xB0, 0x00, 0x20); }

std::optional<QString> nombreOf(const Json& record) {
    const std::string* nombre = json::textAt(record, "nombre");
    if (!nombre) return std::nullopt;
    return json::qstr(*nombre);
}

}  // namespace delivery::widgets

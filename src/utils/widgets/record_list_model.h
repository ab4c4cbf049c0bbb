#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <functional>
#include <memory>
#include <optional>

#include "providers/json/json.h"

namespace delivery::widgets {

// A flat list model over JSON records, one row per record, each shown as the text that a
// render function makes of it. A record the function cannot show (it yields nothing) gets a
// visible placeholder row instead, so one bad record spoils only its own row.
class RecordListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    using Render = std::function<std::optional<QString>(const Json& record)>;

    explicit RecordListModel(Render render, QObject* parent = nullptr);

    // Shares the list instead of copying it: catalogue lists run to thousands of records. A new
    // list resets the model.
    void setRecords(std::shared_ptr<const Json> records);
    const std::shared_ptr<const Json>& records() const { return records_; }
    const Json& record(int row) const { return (*records_)[static_cast<std::size_t>(row)]; }
    // Whether every record renders, as a selector built from all records at once needs.
    bool allRender() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // What stands in for a record that cannot be shown, and its colour.
    static QString placeholder();
    static QColor placeholderColor();
    // Whether a row's text decides what data() answers for `role`.
    static bool isTextRole(int role);
    // What a row answers for a text role: its text, or the placeholder (coloured, in italics)
    // when it has none.
    static QVariant textRoleData(const std::optional<QString>& text, int role);

private:
    Render render_;
    std::shared_ptr<const Json> records_;
};

// The record's "nombre" when it is a text.
std::optional<QString> nombreOf(const Json& record);

}  // namespace delivery::widgets

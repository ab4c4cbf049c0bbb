#pragma once

#include <QAbstractListModel>
#include <memory>

#include "providers/json/json.h"

namespace delivery {

// The hits of one search as list rows. It shares the page's list rather than copying it, as
// a reply may hold thousands of hits, and turns a hit into text only when its row is drawn or
// measured. A hit whose "doc" is missing or not a text still gets a row, marked as a
// placeholder so that it never passes for a document: "(sin texto)" for a missing or null
// "doc", the text form of any other value.
class HitListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { PlaceholderRole = Qt::UserRole + 1 };

    // A row shows at most this many characters of its text, then "…": the reference back
    // end's longest document has 1,983, and a hostile reply must not cost every paint the
    // laying out of megabytes.
    static constexpr qsizetype kMaxShownChars = 10000;

    using QAbstractListModel::QAbstractListModel;

    // `hits` is a JSON array; it must not change while the model shows it.
    void setHits(std::shared_ptr<const Json> hits);
    const std::shared_ptr<const Json>& hits() const { return hits_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Display and accessible text: the whole text as written, its line breaks and blanks
    // kept, up to kMaxShownChars.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<const Json> hits_;
};

}  // namespace delivery

#include "hit_list_model.h"

#include <climits>

#include "providers/json/json_access.h"

namespace delivery {
namespace {

const std::string* docText(const Json& hit) { return json::textAt(hit, "doc"); }

QString placeholderText(const Json& hit) {
    if (!hit.is_object()) return json::qstr(json::textForm(hit));
    const Json* doc = json::member(hit, "doc");
    if (!doc || doc->is_null()) return QStringLiteral("(sin texto)");
    return json::qstr(json::textForm(*doc));
}

// The first `maxChars` characters of a text, with an ellipsis when there is more; the cut
// never splits a character.
QString leadingText(QString text, qsizetype maxChars) {
    if (text.size() <= maxChars) return text;
    qsizetype cut = maxChars;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    return text;
}

// The same from UTF-8, converting no more than it keeps.
QString leadingText(const std::string& utf8Text, qsizetype maxChars) {
    // A character takes at most four bytes, so this many bytes, backed off to the start of a
    // sequence, still hold more than `maxChars` characters whenever the text has more.
    std::size_t bytes = std::min<std::size_t>(utf8Text.size(), std::size_t(maxChars + 2) * 4);
    while (bytes < utf8Text.size() &&
           (static_cast<unsigned char>(utf8Text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return leadingText(QString::fromUtf8(utf8Text.data(), qsizetype(bytes)), maxChars);
}

}  // namespace

void HitListModel::setHits(std::shared_ptr<const Json> hits) {
    beginResetModel();
    hits_ = std::move(hits);
    endResetModel();
}

int HitListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !hits_ || !hits_->is_array()) return 0;
    return int(std::min<std::size_t>(hits_->size(), INT_MAX));
}

QVariant HitListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Json& hit = (*hits_)[std::size_t(index.row())];
    const std::string* doc = docText(hit);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return doc ? leadingText(*doc, kMaxShownChars)
                       : leadingText(placeholderText(hit), kMaxShownChars);
        case PlaceholderRole:
            return doc == nullptr;
        default:
            return {};
    }
}

}  // namespace delivery

#include "hit_list_model.h"
#include "providers/json/json_access.h"

#include <QTextDocument>
#include <climits>

namespace delivery {
namespace {

// More characters than the widest row can show: eliding or simplifying a whole document on
// every paint would cost time in proportion to its length.
constexpr qsizetype kMaxLineChars = 600;
constexpr qsizetype kMaxToolTipChars = 4000;

const std::string* docText(const Json& hit) { return json::textAt(hit, "doc"); }

QString placeholderText(const Json& hit) {
    if (!hit.is_object()) return json::qstr(json::textForm(hit));
    const Json* doc = json::member(hit, "doc");
    if (!doc || doc->is_null()) return QStringLiteral("(sin texto)");
    return json::qstr(json::textForm(*doc));
}

// The first `maxChars` characters of UTF-8 text, with an ellipsis when there is more;
// converts no more than it keeps.
QString leadingText(const std::string& utf8Text, qsizetype maxChars) {
    // A character takes at most four bytes; the cut never splits one.
    std::size_t bytes = std::min<std::size_t>(utf8Text.size(), std::size_t(maxChars) * 4);
    while (bytes < utf8Text.size() &&
           (static_cast<unsigned char>(utf8Text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    QString text = QString::fromUtf8(utf8Text.data(), qsizetype(bytes));
    if (text.size() > maxChars || bytes < utf8Text.size()) {
        text.truncate(maxChars);
        text.append(QChar(0x2026));
    }
    return text;
}

QString leadingText(const QString& text, qsizetype maxChars) {
    return text.size() > maxChars ? text.left(maxChars) + QChar(0x2026) : text;
}

QString toolTipFor(const QString& text) {
    // Plain text keeps its own line breaks and wraps only when wider than the screen. Text that
    // would be taken for markup is escaped instead; pre-wrap keeps its breaks too.
    if (!Qt::mightBeRichText(text)) return text;
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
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
            return (doc ? leadingText(*doc, kMaxLineChars)
                        : leadingText(placeholderText(hit), kMaxLineChars))
                .simplified();
        case Qt::ToolTipRole:
            return toolTipFor(doc ? leadingText(*doc, kMaxToolTipChars)
                                  : leadingText(placeholderText(hit), kMaxToolTipChars));
        case PlaceholderRole:
            return doc == nullptr;
        default:
            return {};
    }
}

}  // namespace delivery

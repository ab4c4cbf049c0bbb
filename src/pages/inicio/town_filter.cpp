#include "town_filter.h"

#include <QList>

#include "providers/errors.h"

namespace delivery {
namespace {

constexpr char16_t kCapitalSigma = 0x03A3;
constexpr char16_t kFinalSigma = 0x03C2;

// Letters that have case, as the final-sigma rule counts them.
bool isCased(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Letter_Lowercase:
        case QChar::Letter_Uppercase:
        case QChar::Letter_Titlecase:
            return true;
        default:
            return c == 0x00AA || c == 0x00BA || (c >= 0x2160 && c <= 0x217F) ||
                   (c >= 0x24B6 && c <= 0x24E9);
    }
}

// Marks, format characters, modifiers and the in-word punctuation that the rule looks through.
bool isCaseIgnorable(char32_t c) {
    switch (QChar::category(c)) {
        case QChar::Mark_NonSpacing:
        case QChar::Mark_Enclosing:
        case QChar::Other_Format:
        case QChar::Letter_Modifier:
        case QChar::Symbol_Modifier:
            return true;
        default:
            break;
    }
    switch (c) {
        case 0x0027:
        case 0x002E:
        case 0x003A:
        case 0x00B7:
        case 0x0387:
        case 0x055F:
        case 0x05F4:
        case 0x2018:
        case 0x2019:
        case 0x2024:
        case 0x2027:
        case 0xFE13:
        case 0xFE52:
        case 0xFE55:
        case 0xFF07:
        case 0xFF0E:
        case 0xFF1A:
            return true;
        default:
            return false;
    }
}

// Whether the capital sigma at `at` ends a word: a cased letter before it and none after,
// looking through case-ignorable characters both ways.
bool endsWord(const QList<uint>& text, qsizetype at) {
    qsizetype i = at - 1;
    while (i >= 0 && isCaseIgnorable(text[i])) --i;
    if (i < 0 || !isCased(text[i])) return false;
    qsizetype j = at + 1;
    while (j < text.size() && isCaseIgnorable(text[j])) ++j;
    return j == text.size() || !isCased(text[j]);
}

// Qt lower-cases one character at a time; only the capital sigma depends on its neighbours.
QString lowerCasedWithSigma(const QString& text) {
    const QList<uint> points = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (points[i] == kCapitalSigma && endsWord(points, i)) {
            out += QChar(kFinalSigma);
        } else {
            out += QStringView(QChar::fromUcs4(points[i])).toString().toLower();
        }
    }
    return out;
}

const std::string& townName(const Json& town) {
    if (town.is_object()) {
        const auto it = town.find("nombre");
        if (it != town.end() && it->is_string()) return it->get_ref<const std::string&>();
    }
    throw TypeError("A town is not a record with a text \"nombre\"");
}

}  // namespace

QString lowerCased(const QString& text) {
    if (text.contains(QChar(kCapitalSigma))) return lowerCasedWithSigma(text);
    return text.toLower();
}

Json findTowns(const Json& estados, const QString& query) {
    const QString needle = lowerCased(query);
    Json rows = Json::array();
    for (const Json& state : estados) {
        const auto towns = state.find("towns");
        if (towns == state.end() || !towns->is_array()) {
            throw TypeError("The \"towns\" of a state is not a list");
        }
        const auto stateName = state.find("nombre");
        for (const Json& town : *towns) {
            const std::string& name = townName(town);
            if (!lowerCased(QString::fromStdString(name)).contains(needle)) continue;
            // Built in place: a query of one letter makes thousands of rows.
            Json row(Json::value_t::object);
            auto& entries = row.get_ref<Json::object_t&>();
            entries.reserve(2);
            entries.emplace("provincia", stateName == state.end() ? Json() : Json(*stateName));
            entries.emplace("municipio", Json(name));
            rows.get_ref<Json::array_t&>().push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace delivery

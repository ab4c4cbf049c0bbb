#include "town_filter.h"

#include "providers/errors/errors.h"
#include "providers/json/json_access.h"
#include "text/utf8.h"

namespace delivery {
namespace {

std::string_view nameOfTown(json::Ref town) {
    if (const std::optional<std::string_view> nombre = town.member("nombre").text()) {
        return *nombre;
    }
    throw errors::TypeError("A town is not a record with a text \"nombre\"");
}

json::Ref townsOf(json::Ref state) {
    const json::Ref towns = state.member("towns");
    if (towns.isArray()) return towns;
    throw errors::TypeError("The \"towns\" of a state is not a list");
}

}  // namespace

QString lowerCased(const QString& text) { return text.toLower(); }

namespace {

// How many UTF-16 units the UTF-8 text of valid `bytes` takes: one per sequence, two for the
// four-byte ones.
qsizetype utf16Length(std::string_view bytes) {
    qsizetype units = 0;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte & 0xC0) != 0x80) ++units;
        if (byte >= 0xF0) ++units;
    }
    return units;
}

// How often a long loop looks whether it is asked to stop.
constexpr std::size_t kStopCheckInterval = 1024;

}  // namespace

TownIndex::TownIndex(json::Document estados, std::stop_token stop) : estados_(std::move(estados)) {
    const std::vector<json::Ref> states = estados_.root().elements();
    stateNames_.reserve(states.size());
    firstTown_.reserve(states.size());
    for (std::size_t s = 0; s < states.size(); ++s) {
        stateNames_.push_back(states[s].member("nombre"));
        firstTown_.push_back(names_.size());
        const std::vector<json::Ref> towns = townsOf(states[s]).elements();
        for (std::size_t t = 0; t < towns.size(); ++t) {
            names_.push_back(nameOfTown(towns[t]));
            towns_.push_back(
                {{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t)}, 0, 0});
        }
        if (stop.stop_requested()) throw Stopped{};
    }
    if (!lowerAllAtOnce()) lowerOneByOne(stop);
}

bool TownIndex::lowerAllAtOnce() {
    // Lower-casing never looks at a character's neighbours, so the names lower-cased all
    // together are the names lower-cased one by one, provided each converts on its own.
    std::string all;
    std::size_t bytes = 0;
    for (const std::string_view name : names_) bytes += name.size();
    all.reserve(bytes);
    for (std::size_t i = 0; i < names_.size(); ++i) {
        const std::string_view name = names_[i];
        if (!text::isValidUtf8(name)) return false;
        towns_[i].begin = i == 0 ? 0 : towns_[i - 1].begin + towns_[i - 1].length;
        towns_[i].length = utf16Length(name);
        all += name;
    }
    const QString lowered = lowerCased(QString::fromUtf8(all.data(), std::ssize(all)));
    // A character that lower-cases to two ("İ") moves every name after it.
    const qsizetype expected = towns_.empty() ? 0 : towns_.back().begin + towns_.back().length;
    if (lowered.size() != expected) return false;
    lowered_ = lowered;
    return true;
}

void TownIndex::lowerOneByOne(const std::stop_token& stop) {
    lowered_.clear();
    for (std::size_t i = 0; i < names_.size(); ++i) {
        // Each name lower-cased on its own, and searched on its own: a query never matches
        // across the end of one name into the next.
        const std::string_view utf8 = names_[i];
        const QString name = lowerCased(QString::fromUtf8(utf8.data(), std::ssize(utf8)));
        towns_[i].begin = lowered_.size();
        towns_[i].length = name.size();
        lowered_ += name;
        if (i % kStopCheckInterval == 0 && stop.stop_requested()) throw Stopped{};
    }
}

std::vector<TownMatch> TownIndex::find(const QString& query) const {
    const QString needle = lowerCased(query);
    const QStringView all(lowered_);
    std::vector<TownMatch> found;
    for (const Town& town : towns_) {
        if (all.mid(town.begin, town.length).contains(needle)) found.push_back(town.place);
    }
    return found;
}

Json resultRows(const TownResults& results) {
    Json rows = Json::array();
    auto& list = rows.get_ref<Json::array_t&>();
    list.reserve(results.matches.size());
    for (const TownMatch& m : results.matches) {
        Json row(Json::value_t::object);
        auto& entries = row.get_ref<Json::object_t&>();
        entries.reserve(2);
        entries.emplace("provincia", results.stateName(m).toJson());
        entries.emplace("municipio", Json(std::string(results.townName(m))));
        list.push_back(std::move(row));
    }
    return rows;
}

Json findTowns(json::Document estados, const QString& query) {
    const auto index = std::make_shared<const TownIndex>(std::move(estados));
    return resultRows(TownResults{index, index->find(query)});
}

}  // namespace delivery

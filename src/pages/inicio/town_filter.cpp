#include "town_filter.h"

#include "providers/errors/errors.h"
#include "providers/json/json_access.h"

namespace delivery {
namespace {

const std::string& nameOfTown(const Json& town) {
    if (const std::string* nombre = json::textAt(town, "nombre")) return *nombre;
    throw errors::TypeError("A town is not a record with a text \"nombre\"");
}

const Json& townsOf(const Json& state) {
    if (const Json* towns = json::listAt(state, "towns")) return *towns;
    throw errors::TypeError("The \"towns\" of a state is not a list");
}

const Json& nullValue() {
    static const Json null;
    return null;
}

}  // namespace

QString lowerCased(const QString& text) { return text.toLower(); }

TownIndex::TownIndex(const Json& estados) {
    // Room for every name at once: growing a string of a million characters step by step
    // copies it over and over.
    std::size_t towns = 0;
    std::size_t bytes = 0;
    for (const Json& state : estados) {
        const Json* list = json::listAt(state, "towns");
        if (!list) continue;  // refused below, in catalogue order
        towns += list->size();
        for (const Json& town : *list) {
            if (const std::string* nombre = json::textAt(town, "nombre")) bytes += nombre->size();
        }
    }
    towns_.reserve(towns);
    lowered_.reserve(static_cast<qsizetype>(bytes));
    for (std::size_t s = 0; s < estados.size(); ++s) {
        const Json& towns = townsOf(estados[s]);
        for (std::size_t t = 0; t < towns.size(); ++t) {
            // Each name lower-cased on its own, and searched on its own: a query never
            // matches across the end of one name into the next.
            const QString name = lowerCased(QString::fromStdString(nameOfTown(towns[t])));
            towns_.push_back({{static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(t)},
                              lowered_.size(),
                              name.size()});
            lowered_ += name;
        }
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

const Json& TownResults::stateName(const TownMatch& m) const {
    const Json* nombre = json::member((*estados)[m.state], "nombre");
    return nombre ? *nombre : nullValue();
}

const std::string& TownResults::townName(const TownMatch& m) const {
    return (*estados)[m.state]["towns"][m.town]["nombre"].get_ref<const std::string&>();
}

Json resultRows(const TownResults& results) {
    Json rows = Json::array();
    auto& list = rows.get_ref<Json::array_t&>();
    list.reserve(results.matches.size());
    for (const TownMatch& m : results.matches) {
        Json row(Json::value_t::object);
        auto& entries = row.get_ref<Json::object_t&>();
        entries.reserve(2);
        entries.emplace("provincia", Json(results.stateName(m)));
        entries.emplace("municipio", Json(results.townName(m)));
        list.push_back(std::move(row));
    }
    return rows;
}

Json findTowns(const Json& estados, const QString& query) {
    // Borrowed, not owned: the results live no longer than this call.
    const std::shared_ptr<const Json> borrowed(std::shared_ptr<const Json>(), &estados);
    return resultRows(TownResults{borrowed, TownIndex(estados).find(query)});
}

}  // namespace delivery

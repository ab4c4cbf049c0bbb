#include "town_filter.h"

#include "providers/errors/errors.h"
#include "providers/json/json_access.h"

namespace delivery {
namespace {

const std::string& townName(const Json& town) {
    if (const std::string* nombre = json::textAt(town, "nombre")) return *nombre;
    throw errors::TypeError("A town is not a record with a text \"nombre\"");
}

}  // namespace

QString lowerCased(const QString& text) { return text.toLower(); }

Json findTowns(const Json& estados, const QString& query) {
    const QString needle = lowerCased(query);
    Json rows = Json::array();
    for (const Json& state : estados) {
        const Json* towns = json::listAt(state, "towns");
        if (!towns) {
            throw errors::TypeError("The \"towns\" of a state is not a list");
        }
        const Json* stateName = json::member(state, "nombre");
        for (const Json& town : *towns) {
            const std::string& name = townName(town);
            if (!lowerCased(QString::fromStdString(name)).contains(needle)) continue;
            // Built in place: a query of one letter makes thousands of rows.
            Json row(Json::value_t::object);
            auto& entries = row.get_ref<Json::object_t&>();
            entries.reserve(2);
            entries.emplace("provincia", stateName ? Json(*stateName) : Json());
            entries.emplace("municipio", Json(name));
            rows.get_ref<Json::array_t&>().push_back(std::move(row));
        }
    }
    return rows;
}

}  // namespace delivery

/*
 * Reads the seed file and reshapes its two flat lists into the nested catalogue a reply carries.
 * seed() feeds states(), which feeds statesReply(); the first two keep their result in a static,
 * so after a first success the file is not read again.
 */
#include "catalogue_data.h"

#include <QFile>
#include <map>
#include <stdexcept>

namespace delivery::testing {

const Json& RealCatalogue::seed() {
    static const Json seed = [] {
        QFile file(QStringLiteral(TERRITORY_DATA_FILE));
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("no " TERRITORY_DATA_FILE);
        return json::parse(file.readAll().toStdString());
    }();
    return seed;
}

const Json& RealCatalogue::states() {
    static const Json states = [] {
        std::map<std::string, Json> towns;
        // One pass groups the towns by province code and keeps their seed order.
        for (const Json& m : seed()["municipios"]) {
            towns[m["co_provincia"].get<std::string>()].push_back(Json{{"nombre", m["nombre"]}});
        }
        Json out = Json::array();
        for (const Json& p : seed()["provincias"]) {
            Json state = Json::object();
            state["nombre"] = p["nombre"];
            const auto it = towns.find(p["co_provincia"].get<std::string>());
            // A province without towns gets an empty array, not null.
            state["towns"] = it == towns.end() ? Json::array() : it->second;
            out.push_back(std::move(state));
        }
        return out;
    }();
    return states;
}

QByteArray RealCatalogue::statesReply() {
    Json reply = Json::object();
    reply["status"] = "success";
    reply["states"] = states();
    return QByteArray::fromStdString(json::text(reply));
}

}  // namespace delivery::testing

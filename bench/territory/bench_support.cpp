/*
 * Groups the seed file's towns by province code, then writes each copy of the catalogue from those
 * groups and serialises the result as a success reply.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <map>

#include "providers/json/json.h"

namespace delivery::bench {

std::string realStatesReplyBody(int copies) {
    QFile file(QStringLiteral(TERRITORY_DATA_FILE));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", TERRITORY_DATA_FILE);
    const Json seed = json::parse(file.readAll().toStdString());
    std::map<std::string, Json> towns;
    for (const Json& m : seed["municipios"]) {
        // The first push_back turns the null that operator[] inserts into an array; towns keep the
        // seed's order within their province.
        towns[m["co_provincia"].get<std::string>()].push_back(Json{{"nombre", m["nombre"]}});
    }
    Json states = Json::array();
    // With copies at 0 or below, no pass runs and "states" stays an empty array.
    for (int copy = 1; copy <= copies; ++copy) {
        const std::string suffix = copy == 1 ? "" : " " + std::to_string(copy);
        for (const Json& p : seed["provincias"]) {
            Json state = Json::object();
            state["nombre"] = p["nombre"].get<std::string>() + suffix;
            Json list = Json::array();
            // A province without towns yields null here, which iterates as empty, so its "towns"
            // is still written as [].
            for (const Json& town : towns[p["co_provincia"].get<std::string>()]) {
                list.push_back(Json{{"nombre", town["nombre"].get<std::string>() + suffix}});
            }
            state["towns"] = std::move(list);
            states.push_back(std::move(state));
        }
    }
    Json reply = Json::object();
    reply["status"] = "success";
    reply["states"] = std::move(states);
    return json::text(reply);
}

}  // namespace delivery::bench

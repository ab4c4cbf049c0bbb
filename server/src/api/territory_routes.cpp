#include "api/territory_routes.h"

#include <memory>

#include "api/catalogue_cache.h"
#include "api/session_guard.h"
#include "http/json_reply.h"

namespace delivery {

namespace {

constexpr size_t kMaxProvinceNameBytes = 100;

Json provinceRecord(const Province& province) {
    Json record = Json::object();
    record["co_provincia"] = province.code;
    record["nombre"] = province.name;
    return record;
}

std::string catalogueReply(Store& store) {
    Json states = Json::array();
    for (const auto& province : store.provincesWithTowns()) {
        Json towns = Json::array();
        for (const auto& town : province.towns) towns.push_back(Json{{"nombre", town}});
        Json state = Json::object();
        state["nombre"] = province.name;
        state["towns"] = std::move(towns);
        states.push_back(std::move(state));
    }
    Json body = Json::object();
    body["status"] = "success";
    body["states"] = std::move(states);
    return toJsonText(body);
}

std::optional<std::string> provinceNameProblem(const std::string& name) {
    if (name.find_first_not_of(" \t") == std::string::npos) return "El nombre está vacío";
    if (name.size() > kMaxProvinceNameBytes) return "El nombre es demasiado largo";
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7f) return "El nombre contiene caracteres de control";
    }
    return std::nullopt;
}

void renameProvince(ApiContext& api, const Request& req, Response& res) {
    // The header value exactly as sent: "100%41" is a name of six characters.
    const auto change = parseJsonObject(req.headers.value("provincia"));
    if (!change) return replyError(res, 400, "La cabecera provincia debe ser un objeto JSON");
    const auto code = textField(*change, "co_provincia");
    const auto name = textField(*change, "nombre");
    if (!code || !name) return replyError(res, 400, "Faltan co_provincia o nombre");
    if (auto problem = provinceNameProblem(*name)) return replyError(res, 400, *problem);

    const auto renamed = api.store.renameProvince(*code, *name);
    if (!renamed) return replyError(res, 404, "No existe la provincia " + *code);
    replySuccess(res, 200, "provincia", Json::array({provinceRecord(*renamed)}));
}

void listProvinces(ApiContext& api, Response& res) {
    Json provinces = Json::array();
    for (const auto& province : api.store.provinces()) {
        provinces.push_back(provinceRecord(province));
    }
    replySuccess(res, 200, "provincias", std::move(provinces));
}

void listMunicipalities(ApiContext& api, const Request& req, Response& res) {
    const auto query = parseJsonObject(req.body);
    const auto code = query ? textField(*query, "co_provincia") : std::nullopt;
    if (!code) return replyError(res, 400, "Se esperaba {\"co_provincia\": texto}");

    const auto towns = api.store.municipalities(*code);
    if (!towns) return replyError(res, 404, "No existe la provincia " + *code);
    Json municipios = Json::array();
    for (const auto& town : *towns) {
        Json record = Json::object();
        record["co_municipio"] = town.code;
        record["nombre"] = town.name;
        municipios.push_back(std::move(record));
    }
    replySuccess(res, 200, "municipios", std::move(municipios));
}

}  // namespace

void addTerritoryRoutes(Router& router, ApiContext& api) {
    auto cache = std::make_shared<CatalogueCache>();

    router.get("/getstates", [&api, cache](const Request&, Response& res) {
        res.status = 200;
        // Shared, not copied: every reply sends the same few hundred kilobytes.
        res.setShared(
            cache->get(api.store.catalogueRevision(), [&api] { return catalogueReply(api.store); }),
            kJsonContentType);
    });
    router.get("/provincias", [&api](const Request& req, Response& res) {
        if (!requireSession(api, req, res)) return;
        if (req.headers.has("provincia")) return renameProvince(api, req, res);
        listProvinces(api, res);
    });
    router.post("/municipios",
                [&api](const Request& req, Response& res) { listMunicipalities(api, req, res); });
}

}  // namespace delivery

/*
 * Serves provinces and their municipalities, and renames a province. The public routes read
 * through catalogueKeeper, whose replies are shared between responses, while the session-protected
 * route works on the catalogue itself. A rename is validated, written to the catalogue and then
 * passed to catalogueKeeper; that order keeps the in-memory replies from showing a name that was
 * not stored. Both branches of the protected route run the same handler, which checks the session
 * before it decides what to do.
 */
#include "api/territory_routes.h"

#include "api/session_guard.h"
#include "api/storage_steps.h"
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

// Gives the message for the 400 reply, or nullopt for an acceptable name. The limit counts bytes,
// not letters: in UTF-8, 50 letters "ñ" already fill the 100.
std::optional<std::string> provinceNameProblem(const std::string& name) {
    if (name.find_first_not_of(" \t") == std::string::npos) return "El nombre está vacío";
    if (name.size() > kMaxProvinceNameBytes) return "El nombre es demasiado largo";
    // Read as unsigned, since with a signed char the UTF-8 bytes from 0x80 up would be negative
    // and be caught by the test for values below 0x20.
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

    const auto renamed = api.catalogue.renameProvince(*code, *name);
    if (!renamed) return replyError(res, 404, "No existe la provincia " + *code);
    // Committed: the replies kept in memory follow before the reply goes out, so the client
    // that renamed sees its rename in the catalogue at once.
    api.catalogueKeeper.renamed(*renamed);
    replySuccess(res, 200, "provincia",
                 Json::array({provinceRecord({renamed->code, renamed->name})}));
}

void listProvinces(ApiContext& api, Response& res) {
    Json provinces = Json::array();
    for (const auto& province : api.catalogue.provinces()) {
        provinces.push_back(provinceRecord(province));
    }
    replySuccess(res, 200, "provincias", std::move(provinces));
}

void listMunicipalities(ApiContext& api, const Request& req, Response& res) {
    const auto query = parseJsonObject(req.body);
    // A body that is not a JSON object and one without the field end in the same 400.
    const auto code = query ? textField(*query, "co_provincia") : std::nullopt;
    if (!code) return replyError(res, 400, "Se esperaba {\"co_provincia\": texto}");

    auto towns = api.catalogueKeeper.serve()->towns(*code);
    if (!towns) return replyError(res, 404, "No existe la provincia " + *code);
    res.status = 200;
    res.setShared(std::move(towns), kJsonContentType);
}

}  // namespace

// "/getstates" and "/municipios" answer from memory; "/provincias" checks its session, and
// lists or renames, on the storage queue.
void addTerritoryRoutes(Router& router, ApiContext& api) {
    router.get("/getstates", [&api](const Request&, Response& res) {
        res.status = 200;
        // Shared, not copied: every reply sends the same few hundred kilobytes.
        res.setShared(api.catalogueKeeper.serve()->states(), kJsonContentType);
    });
    const auto provinces = [&api](const Request& req, Response& res) {
        if (!requireSession(api, req, res)) return;
        if (req.headers.has("provincia")) return renameProvince(api, req, res);
        listProvinces(api, res);
    };
    // The header picks the access the work is queued under, Read or Write, before the session is
    // checked; provinces tests the same header again on its copy of the request, so the two
    // choices agree.
    router.getAsync("/provincias",
                    [&api, list = storageRoute(api, {"provinces.list", Access::Read}, provinces),
                     rename = storageRoute(api, {"provinces.rename", Access::Write}, provinces)](
                        const Request& req, Responder respond) {
                        (req.headers.has("provincia") ? rename : list)(req, std::move(respond));
                    });
    router.post("/municipios",
                [&api](const Request& req, Response& res) { listMunicipalities(api, req, res); });
}

}  // namespace delivery

#include "provincias_provider.h"

#include "errors.h"
#include "http_client.h"
#include "providers/navigation/credentials_notice.h"
#include "reply_decoding.h"
#include "service_call.h"
#include "stored_token.h"
#include "trace.h"

namespace delivery {
namespace {

// The reply's "status" as it came, or null when it has none.
Json replyStatus(const Json& reply) {
    const auto it = reply.find("status");
    return it == reply.end() ? Json() : *it;
}

void traceRefusal(std::string_view marker, const Json& reply) {
    trace::line(marker);
    trace::value(reply);
    trace::value(replyStatus(reply));
}

}  // namespace

QCoro::Task<> ProvinciasProvider::getObjInStorage() {
    authorization = co_await readStoredToken(env_);
}

QCoro::Task<Json> ProvinciasProvider::leerProvincias() {
    co_await getObjInStorage();
    HttpRequest request = apiGet(env_, "/provincias");
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    const Json reply = co_await fetchJson(env_, std::move(request));
    if (isAccepted(reply)) co_return objectListPayload(reply, "provincias");

    pushLogin(context, credentialsNotice());
    co_return Json::array();
}

QCoro::Task<Json> ProvinciasProvider::getMunicipios(Json query) {
    co_await getObjInStorage();
    trace::line("token 55 prov provider");
    HttpRequest request = apiPost(env_, "/municipios", query);
    request.headers.set("Content-Type", "application/json");
    const Json reply = co_await fetchJson(env_, std::move(request));
    if (isAccepted(reply)) {
        Json municipios = objectListPayload(reply, "municipios");
        trace::line("nodeProvincias 46");
        trace::value(municipios);
        co_return municipios;
    }

    traceRefusal("nodeProvincias_provider 52 no municipios", reply);
    trace::line("error");
    throw ServiceError("Error al obtener las provincias");
}

QCoro::Task<Json> ProvinciasProvider::actualizarProvincia(Json provincia) {
    // The record travels in a header of a GET, so a name the header cannot carry (an accented
    // letter) fails in the HTTP client before anything is sent.
    const std::string provinciaText = jsonText(provincia);
    HttpRequest request = apiGet(env_, "/provincias");
    request.headers.set("content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    request.headers.set("provincia", provinciaText);
    const HttpResponse response = co_await env_.http->send(std::move(request));
    trace::line("Status code: " + std::to_string(response.status));
    const Json reply = decodeReplyJson(response);
    if (isAccepted(reply)) {
        const Json records = objectListPayload(reply, "provincia");
        if (records.empty()) throw RangeError("The reply's \"provincia\" list is empty");
        trace::line("nodeProvincias 43");
        trace::line(jsonText(withoutSecrets(provincia)));
        trace::value(records.front());
        co_return records.front();
    }

    traceRefusal("nodeProvincias_provider 48 no provincia", reply);
    pushLogin(context);
    trace::line("error");
    throw ServiceError("Error al obtener la provincia");
}

}  // namespace delivery

/*
 * Each call here builds a request, awaits the decoded reply and lets service::isAccepted choose
 * between the payload and the refusal path. The calls share the authorization member:
 * getObjInStorage fills it, the list and municipality calls refresh it first, and the rename reads
 * nothing itself, so an earlier call must have filled it. A reply that is not a JSON object ends
 * in a TypeError, before either path is taken.
 */
#include "provincias_provider.h"

#include "providers/errors/errors.h"
#include "providers/http/http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/json/json_access.h"
#include "providers/navigation/credentials_notice.h"
#include "providers/service/service_call.h"
#include "providers/session/stored_token.h"
#include "providers/trace/trace.h"

namespace delivery {
namespace {

// Runs after isAccepted has returned false, so the reply is known to be an object: any other kind
// would already have thrown.
void traceRefusal(std::string_view marker, const Json& reply) {
    trace::line(marker);
    trace::value(reply);
    trace::value(json::valueAt(reply, "status"));
}

}  // namespace

QCoro::Task<> ProvinciasProvider::getObjInStorage() {
    // The member is assigned once the read completes; if the read throws, the earlier value stays.
    authorization = co_await session::readStoredToken(env_);
}

QCoro::Task<Json> ProvinciasProvider::leerProvincias() {
    co_await getObjInStorage();
    http::HttpRequest request = service::apiGet(env_, "/provincias");
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    const Json reply = co_await service::fetchJson(env_, std::move(request));
    // The reply is const, so this picks the overload that copies the list out.
    if (service::isAccepted(reply)) co_return service::objectListPayload(reply, "provincias");

    // With no context this throws std::logic_error, and no list is returned. Otherwise the caller
    // gets [], the same value as for an accepted reply whose "provincias" is [], so the result
    // alone does not tell the two apart.
    navigation::pushLogin(context, navigation::credentialsNotice());
    co_return Json::array();
}

QCoro::Task<Json> ProvinciasProvider::getMunicipios(Json query) {
    // The token is read but not sent (docs/protocol.md, deliberate oddities).
    co_await getObjInStorage();
    trace::line("token 55 prov provider");
    http::HttpRequest request = service::apiPost(env_, "/municipios", query);
    request.headers.set("Content-Type", "application/json");
    const Json reply = co_await service::fetchJson(env_, std::move(request));
    if (service::isAccepted(reply)) {
        Json municipios = service::objectListPayload(reply, "municipios");
        trace::line("nodeProvincias 46");
        trace::value(municipios);
        co_return municipios;
    }

    traceRefusal("nodeProvincias_provider 52 no municipios", reply);
    trace::line("error");
    throw errors::ServiceError("Error al obtener las provincias");
}

QCoro::Task<Json> ProvinciasProvider::actualizarProvincia(Json provincia) {
    // A rename is a GET whose record travels in a header (docs/protocol.md, deliberate
    // oddities). A header value carries ASCII alone, so an accented name travels escaped.
    const std::string provinciaText = json::headerText(provincia);
    http::HttpRequest request = service::apiGet(env_, "/provincias");
    request.headers.set("content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    request.headers.set("provincia", provinciaText);
    // Sent directly rather than through fetchJson, which returns no HTTP status. The status is
    // traced before decoding and decides nothing: a 500 whose body says "success" still counts as
    // accepted.
    const http::HttpResponse response = co_await env_.http->send(std::move(request));
    trace::line("Status code: " + std::to_string(response.status));
    const Json reply = http::decodeReplyJson(response);
    if (service::isAccepted(reply)) {
        const Json records = service::objectListPayload(reply, "provincia");
        // front() on an empty array is undefined, and objectListPayload accepts an empty list, so
        // the check belongs here.
        if (records.empty()) throw errors::RangeError("The reply's \"provincia\" list is empty");
        trace::line("nodeProvincias 43");
        // What the header carried.
        trace::line(json::headerText(json::withoutSecrets(provincia)));
        trace::value(records.front());
        co_return records.front();
    }

    traceRefusal("nodeProvincias_provider 48 no provincia", reply);
    // The push comes before the throw; without a context its std::logic_error replaces the
    // ServiceError below.
    navigation::pushLogin(context);
    trace::line("error");
    throw errors::ServiceError("Error al obtener la provincia");
}

}  // namespace delivery

/*
 * Runs a document search as a token read followed by a POST, and answers a refusal with a made-up
 * hit.
 */
#include "buscador_provider.h"

#include "providers/service/service_call.h"
#include "providers/session/stored_token.h"
#include "providers/trace/trace.h"

namespace delivery {

QCoro::Task<Json> BuscadorProvider::buscarEnZelmora(Json busqueda) {
    // Must finish before the headers are set, since it fills authorization. If it throws, no
    // search is sent.
    co_await getObjInStorage();
    http::HttpRequest request = service::apiPost(env_, "/buscador", busqueda);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    const Json reply = co_await service::fetchJson(env_, std::move(request));
    if (!service::isAccepted(reply)) {
        trace::line("error");
        // Keeps the array-of-objects shape of a real result, so the caller needs no separate
        // branch.
        co_return Json::array({Json{{"doc", "no hay resultados"}}});
    }
    Json resultado = service::objectListPayload(reply, "resultado");
    // The provinces service's marker, on purpose (docs/protocol.md, deliberate oddities).
    trace::line("nodeProvincias 46");
    trace::value(resultado);
    co_return resultado;
}

QCoro::Task<> BuscadorProvider::getObjInStorage() {
    authorization = co_await session::readStoredToken(env_);
}

}  // namespace delivery

#include "buscador_provider.h"

#include "service_call.h"
#include "stored_token.h"
#include "trace.h"

namespace delivery {

QCoro::Task<Json> BuscadorProvider::buscarEnZelmora(Json busqueda) {
    co_await getObjInStorage();
    HttpRequest request = apiPost(env_, "/buscador", busqueda);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    const Json reply = co_await fetchJson(env_, std::move(request));
    if (!isAccepted(reply)) {
        trace::line("error");
        co_return Json::array({Json{{"doc", "no hay resultados"}}});
    }
    Json resultado = objectListPayload(reply, "resultado");
    trace::line("nodeProvincias 46");
    trace::value(resultado);
    co_return resultado;
}

QCoro::Task<> BuscadorProvider::getObjInStorage() {
    authorization = co_await readStoredToken(env_);
}

}  // namespace delivery

#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "providers/json/json.h"
#include "providers/service/service_env.h"

namespace delivery {

// The document search. It sends the session token, read afresh before every search, and
// never fails on a refusal: a refused search yields the single hit {"doc": "no hay
// resultados"}, which the page shows like any other.
class BuscadorProvider {
public:
    explicit BuscadorProvider(service::ServiceEnv env) : env_(std::move(env)) {}

    // POST "/buscador" with the JSON text of `busqueda` ({"doc": <text>}); yields the hit
    // objects of "resultado" in the server's order.
    QCoro::Task<Json> buscarEnZelmora(Json busqueda);

    // Reads the stored token into `authorization` ("" when the entry is absent).
    QCoro::Task<> getObjInStorage();

    // Sent as "Authorization" exactly as stored, placeholders such as "vacio" included.
    std::string authorization;

private:
    service::ServiceEnv env_;
};

}  // namespace delivery

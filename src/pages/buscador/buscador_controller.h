#pragma once

#include <qcoro/qcorotask.h>

#include "providers/buscador_provider.h"

namespace delivery {

// Forwards the search page's query to its own search service and hands back the hits.
class BuscadorController {
public:
    explicit BuscadorController(const service::ServiceEnv& env) : provider_(env) {}

    QCoro::Task<Json> buscarEnZelmora(Json busqueda);

private:
    BuscadorProvider provider_;
};

}  // namespace delivery

#pragma once

#include <qcoro/qcorotask.h>

#include "providers/provincias_provider.h"

namespace delivery {

namespace navigation {
class NavigationContext;
}

// Forwards the provinces page's requests to its own territory service, unchanged both ways.
class ProvinciasController {
public:
    explicit ProvinciasController(const service::ServiceEnv& env) : provider_(env) {}

    // Hands the page's navigation context to the service, which opens the login page on some
    // refusals.
    void init(navigation::NavigationContext* context) { provider_.context = context; }

    QCoro::Task<Json> getProvincias();
    // `query` is {"co_provincia": code as text}.
    QCoro::Task<Json> municipiosRes(Json query);
    // `provincia` is {"co_provincia", "nombre"}.
    QCoro::Task<Json> actualizarProvincia(Json provincia);

    const ProvinciasProvider& provider() const { return provider_; }

private:
    ProvinciasProvider provider_;
};

}  // namespace delivery

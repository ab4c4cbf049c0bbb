#pragma once

#include <qcoro/qcorotask.h>
#include <string>

#include "providers/json/json.h"
#include "providers/service/service_env.h"

namespace delivery {

namespace navigation {
class NavigationContext;
}

// The provinces page's territory service: the province list, the municipalities of one
// province, and renaming a province.
class ProvinciasProvider {
public:
    explicit ProvinciasProvider(service::ServiceEnv env) : env_(std::move(env)) {}

    // The "Authorization" value to send: "" until getObjInStorage first runs.
    std::string authorization;
    // The page's handle on the navigation stack, handed over by the controller's init.
    navigation::NavigationContext* context = nullptr;

    // Reads the session token into `authorization` ("" when the entry is absent).
    QCoro::Task<> getObjInStorage();

    // The province records. A refusal opens the login page with the credentials notice and
    // yields an empty list.
    QCoro::Task<Json> leerProvincias();

    // The municipality records of the province {"co_provincia": code}. The token is read but
    // not sent. A refusal fails with ServiceError "Error al obtener las provincias".
    QCoro::Task<Json> getMunicipios(Json query);

    // Renames {"co_provincia", "nombre"} on the server and yields the first record it answers.
    // Sends the `authorization` left by the last read on this service. A refusal opens the
    // login page without a notice and fails with ServiceError "Error al obtener la provincia".
    QCoro::Task<Json> actualizarProvincia(Json provincia);

private:
    service::ServiceEnv env_;
};

}  // namespace delivery

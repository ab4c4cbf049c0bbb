#pragma once

#include <qcoro/qcorotask.h>

#include "providers/json/json.h"
#include "providers/service/service_env.h"
#include "providers/user_provider.h"

namespace delivery {

// Forwards the registration to the user service.
class RegistroController {
public:
    explicit RegistroController(const service::ServiceEnv& env) : provider_(env) {}

    // The registration record, as the service yields it.
    QCoro::Task<Json> registroRes(Json formMap);

private:
    UserProvider provider_;
};

}  // namespace delivery

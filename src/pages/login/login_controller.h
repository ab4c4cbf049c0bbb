#pragma once

#include <qcoro/qcorotask.h>

#include "providers/json/json.h"
#include "providers/service/service_env.h"
#include "providers/user_provider.h"

namespace delivery {

// Whether storing a login record removes the stored token entry: its "token" is absent or null.
bool removesStoredToken(const Json& record);

// Sends the login and keeps the session token the server hands out.
class LoginController {
public:
    explicit LoginController(const service::ServiceEnv& env) : provider_(env), env_(env) {}

    // Yields the login record once its token is in the store: the record's text token is
    // written as it is (also when empty); a record without one removes the stored entry.
    QCoro::Task<Json> loginRes(Json formMap);

private:
    UserProvider provider_;
    service::ServiceEnv env_;
};

}  // namespace delivery

#pragma once

#include <qcoro/qcorotask.h>
#include <string>
#include <string_view>

#include "providers/json/json.h"
#include "providers/service/service_env.h"

namespace delivery {

// The account endpoints. Each yields the record the form pages show: the user's record with
// the server's "mensaje" when the server accepts, or {"mensaje": <its message or null>} when
// it refuses.
class UserProvider {
public:
    explicit UserProvider(service::ServiceEnv env) : env_(std::move(env)) {}

    // POST "/login" with the form, keys in the order the user first filled the fields.
    QCoro::Task<Json> loginMap(Json form);
    // POST "/registro" likewise.
    QCoro::Task<Json> registroMap(Json form);

    // Sent as "Authorization"; these endpoints need no session, so it stays empty.
    std::string authorization;

private:
    QCoro::Task<Json> submitForm(std::string_view path, std::string_view successMarker, Json form);

    service::ServiceEnv env_;
};

}  // namespace delivery

#include "login_controller.h"

#include <optional>

#include "providers/errors/errors.h"
#include "providers/json/json_access.h"
#include "providers/service/service_call.h"
#include "providers/session/token_store.h"
#include "providers/trace/trace.h"

namespace delivery {
namespace {

// The record's token as the store takes it: a text, or nothing (absent or null) to remove
// the entry. Anything else is a malformed reply. The value itself never goes into a message.
std::optional<QString> tokenToStore(const Json& record) {
    if (removesStoredToken(record)) return std::nullopt;
    const Json* it = json::member(record, "token");
    if (!it->is_string()) {
        throw errors::TypeError(std::string("\"token\" of the login record is of type ") +
                                it->type_name() + ", not a text");
    }
    return json::qstr(it->get<std::string>());
}

}  // namespace

bool removesStoredToken(const Json& record) {
    const Json* token = json::member(record, "token");
    return !token || token->is_null();
}

QCoro::Task<Json> LoginController::loginRes(Json formMap) {
    Json record = co_await provider_.loginMap(std::move(formMap));
    trace::line("loginController 21 22");
    trace::value(record);
    std::optional<QString> token = tokenToStore(record);
    co_await service::requireStore(env_).writeOrRemove(std::move(token));
    co_return record;
}

}  // namespace delivery

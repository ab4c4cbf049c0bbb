/*
 * Reads the session token through the environment's store; an absent entry and a stored empty text
 * both come back as "".
 */
#include "stored_token.h"

#include "providers/service/service_call.h"
#include "token_store.h"

namespace delivery::session {

QCoro::Task<std::string> readStoredToken(const service::ServiceEnv& env) {
    TokenStore& store = service::requireStore(env);
    const std::optional<QString> token = co_await store.read();
    co_return token ? token->toStdString() : std::string();
}

}  // namespace delivery::session

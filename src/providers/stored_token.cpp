/*
 * Awaits the store's read and converts the text to UTF-8; env is used only before that wait.
 */
#include "stored_token.h"

#include "service_call.h"
#include "token_store.h"

namespace delivery {

QCoro::Task<std::string> readStoredToken(const ServiceEnv& env) {
    TokenStore& store = requireStore(env);
    const std::optional<QString> token = co_await store.read();
    co_return token ? token->toStdString() : std::string();
}

}  // namespace delivery

/*
 * Routes an optional token to write() or remove(); an empty text is still written.
 */
#include "token_store.h"

namespace delivery::session {

QCoro::Task<> TokenStore::writeOrRemove(std::optional<QString> token) {
    if (token) {
        co_await write(std::move(*token));
    } else {
        co_await remove();
    }
}

}  // namespace delivery::session

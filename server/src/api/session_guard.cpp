#include "api/session_guard.h"

#include "auth/session_tokens.h"
#include "http/json_reply.h"
#include "util/clock.h"

namespace delivery {

std::optional<std::int64_t> requireSession(ApiContext& api, const Request& req, Response& res) {
    // The value exactly as sent: anything after the token makes it another token.
    std::string token = req.headers.value("Authorization");
    // The client sends the bare token; a "Bearer " prefix from other tools is accepted too.
    if (token.starts_with("Bearer ")) token.erase(0, 7);

    std::optional<std::int64_t> account;
    if (!token.empty()) {
        account = api.sessions.findLiveSession(sessionTokenDigest(token), epochMsNow());
    }
    if (!account) {
        replyError(res, 401, "Necesita credenciales para acceder al recurso");
    }
    return account;
}

}  // namespace delivery

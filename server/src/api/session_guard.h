#pragma once

#include <cstdint>
#include <optional>

#include "api/api_context.h"
#include "http/http_message.h"

namespace delivery {

// The account behind the raw token in the "Authorization" header. When the header is missing,
// empty, a placeholder such as "vacio", unknown or expired, the reply is set to a 401 error
// envelope and nullopt comes back.
std::optional<std::int64_t> requireSession(ApiContext& api, const Request& req, Response& res);

}  // namespace delivery

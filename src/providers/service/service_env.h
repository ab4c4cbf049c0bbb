#pragma once

#include <string>

namespace delivery::http {
class HttpClient;
}
namespace delivery::session {
class TokenStore;
}

namespace delivery::service {

// What services reach outside themselves: the HTTP client, the two servers' base URLs (scheme,
// host and optional port, without a trailing slash) and the session token store, which is
// null when it could not be registered at start-up.
struct ServiceEnv {
    http::HttpClient* http = nullptr;
    session::TokenStore* tokenStore = nullptr;
    std::string apiBaseUrl;
    std::string imageBaseUrl;
};

}  // namespace delivery::service

#pragma once

#include <string>

namespace delivery {

class HttpClient;
class TokenStore;

// What services reach outside themselves: the HTTP client, the two servers' base URLs (scheme,
// host and optional port, without a trailing slash) and the session token store, which is
// null when it could not be registered at start-up.
struct ServiceEnv {
    HttpClient* http = nullptr;
    TokenStore* tokenStore = nullptr;
    std::string apiBaseUrl;
    std::string imageBaseUrl;
};

}  // namespace delivery

#pragma once

#include <QString>
#include <string>

#include "utils/shell/app_env.h"

namespace delivery::testing {

// The one place tests and benchmarks wire the services' environment: the HTTP client, the
// token store (null: none could be registered) and the servers, the image server being the API
// server unless one is named.
inline service::ServiceEnv serviceEnv(http::HttpClient* http, session::TokenStore* tokenStore,
                                      const std::string& apiBaseUrl,
                                      const std::string& imageBaseUrl = {}) {
    return service::ServiceEnv{http, tokenStore, apiBaseUrl,
                               imageBaseUrl.empty() ? apiBaseUrl : imageBaseUrl};
}

// An application environment whose build settings and services name the same servers.
inline shell::AppEnv appEnv(http::HttpClient* http, session::TokenStore* tokenStore,
                            const std::string& apiBaseUrl, const std::string& imageBaseUrl = {},
                            const QString& loginHint = {}) {
    shell::AppEnv env;
    env.services = serviceEnv(http, tokenStore, apiBaseUrl, imageBaseUrl);
    env.settings =
        shell::BuildSettings{env.services.apiBaseUrl, env.services.imageBaseUrl, loginHint};
    return env;
}

}  // namespace delivery::testing

#pragma once

#include <memory>
#include <ostream>

#include "api/api_context.h"
#include "app/options.h"
#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "http/access_log.h"
#include "http/listener.h"
#include "images/image_folder.h"
#include "storage/store.h"

namespace delivery {

// The whole back end: the store in the data folder, the image folder, and the two listeners
// (the API server and the image file server) wired to their routes.
class ServerApp {
public:
    // Opens or creates the data folder and seeds an empty database. Throws on failure.
    ServerApp(const ServerOptions& options, std::ostream& log);
    ~ServerApp();

    struct Ports {
        int api = 0;
        int images = 0;
    };
    // Binds both listeners and starts serving; throws std::runtime_error when a port is taken.
    Ports start();
    void stop();

private:
    ServerOptions options_;
    std::unique_ptr<Store> store_;
    PasswordHasher passwords_;
    LoginThrottle loginThrottle_;
    ImageFolder images_;
    AccessLog accessLog_;
    std::unique_ptr<ApiContext> api_;
    std::unique_ptr<Listener> apiListener_;
    std::unique_ptr<Listener> imageListener_;
};

}  // namespace delivery

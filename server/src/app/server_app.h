#pragma once

#include <memory>
#include <ostream>

#include "api/api_context.h"
#include "api/catalogue_keeper.h"
#include "app/backend.h"
#include "app/options.h"
#include "app/server_metrics.h"
#include "auth/hash_queue.h"
#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "auth/registration_limiter.h"
#include "http/access_log.h"
#include "http/http_service.h"
#include "http/router.h"
#include "storage/storage_health.h"
#include "storage/storage_queue.h"

namespace delivery {

// The whole back end: the stores and the images (in the data folder, or in a database shared
// with other servers), the storage queue that every call of them goes through, and the two
// listeners (the API server and the image file server) wired to their routes.
class ServerApp {
public:
    // Opens or creates the data folder and seeds an empty database. Throws on failure. Notes
    // (a data folder whose mode was tightened) go to `notes`.
    ServerApp(const ServerOptions& options, std::ostream& log, std::ostream& notes);
    ~ServerApp();

    struct Ports {
        int api = 0;
        int images = 0;
        int metrics = 0;  // 0: no metrics listener
    };
    // Binds both listeners and starts serving; throws std::runtime_error when a port is taken.
    Ports start();
    // Stops accepting, lets requests under way finish (up to the shutdown grace), then stops
    // everything and removes the temporary files of unfinished uploads.
    void stop();

private:
    // Gives the metrics the routes, what they read at each scrape, and their listener's route.
    void watch(ServerMetrics& metrics);

    ServerOptions options_;
    StorageHealth health_;
    // Null without --metrics-port. Before the storage queue and the HTTP service, which tell it
    // what they end.
    std::unique_ptr<ServerMetrics> metrics_;
    // Declared before what its work uses, so that stop() (also on a failed start) ends the work
    // first.
    StorageQueue storage_;
    Backend backend_;
    CatalogueKeeper catalogue_;
    // Hears the renames of other servers (PostgreSQL); gone before the keeper it tells.
    std::unique_ptr<postgres::CatalogueListener> renames_;
    PasswordHasher passwords_;
    LoginThrottle loginThrottle_;
    RegistrationLimiter registrations_;
    RegistrationLimiter uploads_;
    AccessLog accessLog_;
    // Password hashes: two at a time, a bounded queue shared fairly. Declared before the HTTP
    // service, which it must outlive: its jobs answer requests of that service.
    HashQueue hashing_;
    std::unique_ptr<ApiContext> api_;
    Router apiRoutes_;
    Router imageRoutes_;
    Router metricsRoutes_;
    std::unique_ptr<HttpService> http_;
    bool stopped_ = false;
};

}  // namespace delivery

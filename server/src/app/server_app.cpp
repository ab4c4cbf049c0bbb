#include "app/server_app.h"

#include <stdexcept>

#include "api/account_routes.h"
#include "api/image_routes.h"
#include "api/search_routes.h"
#include "api/territory_routes.h"
#include "http/json_reply.h"
#include "images/image_file_routes.h"
#include "seed/seeder.h"
#include "storage/open_store.h"

namespace delivery {

namespace {

// The folder holds password hashes and session digests: a new one is readable by its owner only.
std::filesystem::path preparedDataDir(const std::filesystem::path& dataDir) {
    if (std::filesystem::create_directories(dataDir)) {
        std::filesystem::permissions(dataDir, std::filesystem::perms::owner_all);
    }
    return dataDir;
}

}  // namespace

ServerApp::ServerApp(const ServerOptions& options, std::ostream& log)
    : options_(options),
      store_(openStore(options.database, preparedDataDir(options.dataDir) / "delivery.sqlite3",
                       options.threads + 1, log)),
      images_(options.dataDir / "images"),
      accessLog_(log, options.accessLog) {
    seedIfEmpty(*store_, {options.seedDir / "es-territorio.json", options.documentsDir}, log);

    api_ = std::make_unique<ApiContext>(ApiContext{
        *store_, passwords_, loginThrottle_, images_,
        ApiSettings{std::chrono::seconds(options.tokenLifetimeSeconds), options.maxImageBytes}});

    apiListener_ = std::make_unique<Listener>(
        ListenerSettings{"api", options.threads, api_->settings.maxRequestBytes()}, accessLog_);
    auto& apiRoutes = apiListener_->routes();
    addAccountRoutes(apiRoutes, *api_);
    addTerritoryRoutes(apiRoutes, *api_);
    addSearchRoutes(apiRoutes, *api_);
    addImageRoutes(apiRoutes, *api_);
    // A reply that touches nothing, as a baseline for load measurements.
    apiRoutes.Get("/health", [](const httplib::Request&, httplib::Response& res) {
        replySuccess(res, 200, "health", "ok");
    });

    // The image file server takes no bodies.
    imageListener_ =
        std::make_unique<Listener>(ListenerSettings{"images", options.threads, 0}, accessLog_);
    addImageFileRoutes(imageListener_->routes(), images_);
}

ServerApp::~ServerApp() { stop(); }

ServerApp::Ports ServerApp::start() {
    Ports ports;
    ports.api = apiListener_->bind(options_.bindAddress, options_.apiPort);
    if (ports.api <= 0) {
        throw std::runtime_error("cannot listen on " + options_.bindAddress + " port " +
                                 std::to_string(options_.apiPort) + " (API server)");
    }
    ports.images = imageListener_->bind(options_.bindAddress, options_.imagePort);
    if (ports.images <= 0) {
        throw std::runtime_error("cannot listen on " + options_.bindAddress + " port " +
                                 std::to_string(options_.imagePort) + " (image file server)");
    }
    apiListener_->start();
    imageListener_->start();
    return ports;
}

void ServerApp::stop() {
    if (apiListener_) apiListener_->stop();
    if (imageListener_) imageListener_->stop();
}

}  // namespace delivery

#include "app/server_app.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <stdexcept>
#include <thread>

#include "api/account_routes.h"
#include "api/image_routes.h"
#include "api/search_routes.h"
#include "api/territory_routes.h"
#include "http/json_reply.h"
#include "images/image_file_routes.h"
#include "seed/seeder.h"

namespace delivery {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHashingThreads = 2;
// Hashes are the longest work by far; with every core busy hashing, reads still come first.
constexpr int kHashingNiceness = 5;

// Narrows `path` to `mode` when it allows more; says so for the data folder.
void tighten(const fs::path& path, mode_t mode, std::ostream& notes, bool announce) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return;
    const mode_t current = info.st_mode & 07777;
    if ((current & ~mode) == 0) return;
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot restrict the permissions of " + path.string());
    }
    if (announce) {
        char text[160];
        std::snprintf(text, sizeof text, "mode %04o was wider than %04o; tightened",
                      static_cast<unsigned>(current), static_cast<unsigned>(mode));
        notes << "delivery-server: data folder " << path.string() << ": " << text << std::endl;
    }
}

// The folder holds password hashes and session digests: readable by its owner only, the folder
// 0700 and the database files 0600, whatever they were before.
fs::path preparedDataDir(const fs::path& dataDir, std::ostream& notes) {
    fs::create_directories(dataDir);
    tighten(dataDir, 0700, notes, true);
    for (const char* file : {"delivery.sqlite3", "delivery.sqlite3-wal", "delivery.sqlite3-shm"}) {
        tighten(dataDir / file, 0600, notes, false);
    }
    return dataDir;
}

size_t ioThreads(const ServerOptions& options) {
    if (options.threads > 0) return options.threads;
    return std::max(1u, std::thread::hardware_concurrency());
}

// Each open connection is a descriptor: the soft limit (often 1024) is raised as far as the
// hard limit allows, and the connection limit is lowered to what fits.
HttpLimits limitsWithinDescriptors(HttpLimits limits, std::ostream& notes) {
    constexpr rlim_t kSpare = 64;  // database, image files, listeners
    rlimit descriptors{};
    if (::getrlimit(RLIMIT_NOFILE, &descriptors) != 0) return limits;
    const rlim_t wanted = limits.maxConnections + kSpare;
    if (descriptors.rlim_cur < wanted) {
        descriptors.rlim_cur = std::min(wanted, descriptors.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &descriptors);
        ::getrlimit(RLIMIT_NOFILE, &descriptors);
    }
    if (descriptors.rlim_cur < wanted) {
        limits.maxConnections =
            descriptors.rlim_cur > 2 * kSpare ? descriptors.rlim_cur - kSpare : kSpare;
        notes << "delivery-server: only " << descriptors.rlim_cur << " file descriptors; at most "
              << limits.maxConnections << " connections" << std::endl;
    }
    return limits;
}

}  // namespace

ServerApp::ServerApp(const ServerOptions& options, std::ostream& log, std::ostream& notes)
    : options_(options),
      backend_(openBackend(options, preparedDataDir(options.dataDir, notes),
                           ioThreads(options) + kHashingThreads + 2, log, notes)),
      loginThrottle_(LoginThrottle::Settings{}, std::move(backend_.loginFailures)),
      registrations_(options.registrationsPerHour, std::move(backend_.registrationBuckets)),
      accessLog_(log, options.accessLog),
      hashing_(kHashingThreads, options.hashQueue, kHashingNiceness) {
    seedIfEmpty(*backend_.store, {options.seedDir / "es-territorio.json", options.documentsDir},
                log);

    api_ = std::make_unique<ApiContext>(ApiContext{
        *backend_.store, passwords_, loginThrottle_, registrations_, hashing_, *backend_.images,
        ApiSettings{std::chrono::seconds(options.tokenLifetimeSeconds), options.maxImageBytes}});

    addAccountRoutes(apiRoutes_, *api_);
    addTerritoryRoutes(apiRoutes_, *api_);
    addSearchRoutes(apiRoutes_, *api_);
    addImageRoutes(apiRoutes_, *api_);
    // A reply that touches nothing, as a baseline for load measurements.
    apiRoutes_.get("/health",
                   [](const Request&, Response& res) { replySuccess(res, 200, "health", "ok"); });
    addImageFileRoutes(imageRoutes_, *backend_.images);

    http_ = std::make_unique<HttpService>(ioThreads(options),
                                          limitsWithinDescriptors(options.limits, notes),
                                          options.trustedProxies, accessLog_);
}

ServerApp::~ServerApp() { stop(); }

ServerApp::Ports ServerApp::start() {
    Ports ports;
    ports.api = http_->listen("api", options_.bindAddress, options_.apiPort, apiRoutes_);
    ports.images = http_->listen("images", options_.bindAddress, options_.imagePort, imageRoutes_);
    http_->start();
    return ports;
}

void ServerApp::stop() {
    if (stopped_) return;
    stopped_ = true;
    http_->stop(options_.shutdownGrace);
    hashing_.stop();
    backend_.images->removeUnfinished();
}

}  // namespace delivery

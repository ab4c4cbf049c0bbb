#include "app/server_app.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <stdexcept>
#include <thread>

#include "api/account_routes.h"
#include "api/image_file_routes.h"
#include "api/image_routes.h"
#include "api/search_routes.h"
#include "api/territory_routes.h"
#include "http/json_reply.h"
#include "seed/seeder.h"
#include "storage/postgres/catalogue_listener.h"

namespace delivery {

namespace {

namespace fs = std::filesystem;

constexpr size_t kHashingThreads = 2;
// Hashes are the longest work by far; with every core busy hashing, reads still come first.
constexpr int kHashingNiceness = 5;

HashQueue::Settings hashQueueSettings(const ServerOptions& options) {
    HashQueue::Settings settings;
    settings.threads = kHashingThreads;
    settings.capacity = options.hashQueue;
    settings.perClient = options.hashesPerClient;
    // Half the queue waits for clients that have not failed a login lately.
    settings.keptForClean = options.hashQueue / 2;
    settings.niceness = kHashingNiceness;
    return settings;
}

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

StorageQueue::Settings queueSettings(const ServerOptions& options) {
    return {storageThreads(options, std::thread::hardware_concurrency()), options.storageQueue};
}

// The /health reply, from memory: the server answers, and says whether its database does.
Response healthReply(const StorageHealth& health) {
    const bool reachable = health.reachable();
    Json body = Json::object();
    body["status"] = "success";
    body["health"] = reachable ? "ok" : "degraded";
    body["storage"] = reachable ? "reachable" : "unreachable";
    Response res;
    res.setText(toJsonText(body), kJsonContentType);
    return res;
}

// The queue, told of its work's ends by the metrics when there are any. Added here, before the
// back end opens and anything is submitted.
StorageQueue& observedBy(StorageQueue& queue, ServerMetrics* metrics) {
    if (metrics) queue.addObserver(*metrics);
    return queue;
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
      metrics_(options.metricsPort >= 0 ? std::make_unique<ServerMetrics>() : nullptr),
      storage_(queueSettings(options)),
      // Each storage thread holds one connection at a time; one more for the housekeeping.
      backend_(openBackend(options, preparedDataDir(options.dataDir, notes),
                           queueSettings(options).threads, observedBy(storage_, metrics_.get()),
                           health_, log, notes)),
      catalogue_(backend_.stores->catalogue(), storage_, options.requestTimeout),
      loginThrottle_(LoginThrottle::Settings{}, std::move(backend_.loginFailures)),
      registrations_(options.registrationsPerHour, std::move(backend_.registrationBuckets)),
      uploads_(options.uploadsPerHour),
      accessLog_(log, options.accessLog),
      hashing_(hashQueueSettings(options)) {
    seedIfEmpty(*backend_.stores, {options.seedDir / "es-territorio.json", options.documentsDir},
                log);
    // Listening first, then reading: a rename committed in between is heard, not missed.
    renames_ = backend_.listenForRenames(catalogue_, health_);
    catalogue_.load();

    api_ = std::make_unique<ApiContext>(ApiContext{
        .storage = storage_,
        .accounts = backend_.stores->accounts(),
        .sessions = backend_.stores->sessions(),
        .catalogue = backend_.stores->catalogue(),
        .catalogueKeeper = catalogue_,
        .documents = backend_.stores->documents(),
        .passwords = passwords_,
        .loginThrottle = loginThrottle_,
        .registrations = registrations_,
        .uploads = uploads_,
        .hashing = hashing_,
        .images = *backend_.images,
        .settings = ApiSettings{.tokenLifetime = std::chrono::seconds(options.tokenLifetimeSeconds),
                                .maxImageBytes = options.maxImageBytes,
                                .requestTimeout = options.requestTimeout}});

    addAccountRoutes(apiRoutes_, *api_);
    addTerritoryRoutes(apiRoutes_, *api_);
    addSearchRoutes(apiRoutes_, *api_);
    addImageRoutes(apiRoutes_, *api_);
    // A reply from memory alone, also a baseline for load measurements.
    apiRoutes_.get("/health",
                   [this](const Request&, Response& res) { res = healthReply(health_); });
    addImageFileRoutes(imageRoutes_, *api_);
    if (metrics_) watch(*metrics_);

    http_ = std::make_unique<HttpService>(ioThreads(options),
                                          limitsWithinDescriptors(options.limits, notes),
                                          options.trustedProxies, accessLog_, metrics_.get());
}

void ServerApp::watch(ServerMetrics& metrics) {
    metrics.addListener("api", apiRoutes_);
    metrics.addListener("images", imageRoutes_);
    metrics.setReader([this] {
        ServerMetrics::Readings readings;
        readings.http = http_->activity();
        readings.hashQueueDepth = hashing_.queued();
        readings.hashRefused = hashing_.refused();
        readings.loginsThrottled = loginThrottle_.throttled();
        readings.registrationsThrottled = registrations_.refused();
        readings.uploadsThrottled = uploads_.refused();
        readings.storageReachable = health_.reachable();
        readings.catalogueServed = catalogue_.served();
        readings.imageChunks = backend_.images->cacheCounts();
        return readings;
    });
    // Built from memory and /proc on the event loop: a scrape waits on no storage.
    metricsRoutes_.get("/metrics", [&metrics](const Request&, Response& res) {
        res.setText(metrics.scrape(), ServerMetrics::kContentType);
    });
}

ServerApp::~ServerApp() { stop(); }

ServerApp::Ports ServerApp::start() {
    Ports ports;
    ports.api = http_->listen("api", options_.bindAddress, options_.apiPort, apiRoutes_);
    ports.images = http_->listen("images", options_.bindAddress, options_.imagePort, imageRoutes_);
    if (metrics_) {
        ports.metrics = http_->listen("metrics", options_.metricsBind, options_.metricsPort,
                                      metricsRoutes_, false);
    }
    http_->start();
    return ports;
}

void ServerApp::stop() {
    if (stopped_) return;
    stopped_ = true;
    http_->stop(options_.shutdownGrace);
    // Work of requests that were cut off ends here; nothing of it answers anyone any more.
    storage_.stop();
    hashing_.stop();
    backend_.images->removeUnfinished();
}

}  // namespace delivery

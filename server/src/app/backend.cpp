/*
 * Builds the set of stores the server runs on from its options. openBackend checks the image
 * option first, opens the data stores, and then uses the kind of store it got to choose the
 * throttle counters, the image store and the housekeeping tasks. The tasks are collected along the
 * way and given to one maintenance object at the end, so a setup without them starts none. A
 * combination that cannot work throws, and what was opened until then is released by its owners.
 */
#include "app/backend.h"

#include <algorithm>
#include <stdexcept>

#include "storage/folder/image_folder.h"
#include "storage/memory_throttle_counts.h"
#include "storage/open_store.h"
#include "storage/postgres/catalogue_listener.h"
#include "storage/postgres/pg_image_store.h"
#include "storage/postgres/pg_maintenance.h"
#include "storage/postgres/pg_store.h"
#include "storage/postgres/pg_throttle_counts.h"

namespace delivery {

namespace {

constexpr std::string_view kFolderPrefix = "folder:";
constexpr auto kMaintenanceInterval = std::chrono::minutes(1);

// Often enough that replaced images are not kept much past their time.
std::chrono::milliseconds maintenanceInterval(const ServerOptions& options) {
    // Half the retention, held between 100 ms and one minute: 300 s gives 150 s and is cut to 60
    // s, while 10 s gives 5 s.
    return std::clamp<std::chrono::milliseconds>(
        options.replacedImageRetention / 2, std::chrono::milliseconds(100), kMaintenanceInterval);
}

}  // namespace

// Defined here, where PgMaintenance is a complete type, because destroying a unique_ptr to it
// needs the full definition and the header only declares it.
Backend::Backend() = default;
Backend::Backend(Backend&&) noexcept = default;
Backend::~Backend() = default;

std::unique_ptr<postgres::CatalogueListener> Backend::listenForRenames(
    CatalogueChanges& changes, StorageHealth& health) const {
    if (postgresConninfo.empty()) return nullptr;
    return std::make_unique<postgres::CatalogueListener>(postgresConninfo, changes, health);
}

std::size_t storageThreads(const ServerOptions& options, unsigned cores) {
    if (options.storageThreads > 0) return options.storageThreads;
    const std::size_t perCore = namesPostgres(options.database) ? 4 : 2;
    const std::size_t least = namesPostgres(options.database) ? 8 : 4;
    // A core count of 0 is taken as 1. With PostgreSQL, 1 core gives max(8, 4) = 8 threads and 4
    // cores give 16.
    return std::max<std::size_t>(least, perCore * std::max(1u, cores));
}

Backend openBackend(const ServerOptions& options, const std::filesystem::path& dataDir,
                    size_t maxConnections, StorageQueue& queue, StorageHealth& health,
                    std::ostream& log, std::ostream& notes) {
    const bool imagesInDatabase = options.images == "postgresql";
    if (!imagesInDatabase && !options.images.empty() &&
        (!options.images.starts_with(kFolderPrefix) ||
         options.images.size() == kFolderPrefix.size())) {
        throw std::runtime_error("--images takes folder:PATH or postgresql");
    }

    Backend backend;
    // One more connection for the housekeeping thread.
    backend.stores = openStores(options.database, dataDir / "delivery.sqlite3", maxConnections + 1,
                                log, &health);
    // Null on any engine but PostgreSQL; the throw below keeps the image branch from using it
    // then.
    auto* pg = dynamic_cast<postgres::PgStore*>(backend.stores.get());
    if (imagesInDatabase && !pg) {
        throw std::runtime_error("--images postgresql needs --database on PostgreSQL");
    }

    std::vector<postgres::PgMaintenance::Task> housekeeping;
    if (pg) {
        backend.postgresConninfo = options.database;
        backend.loginFailures = std::make_unique<postgres::PgLoginFailureCounts>(pg->pool());
        backend.registrationBuckets = std::make_unique<postgres::PgRegistrationBuckets>(pg->pool());
        housekeeping.push_back(
            [pool = pg->pool()](EpochMs now) { postgres::sweepThrottleCounts(*pool, now); });
    } else {
        backend.loginFailures = std::make_unique<MemoryLoginFailureCounts>();
        backend.registrationBuckets = std::make_unique<MemoryRegistrationBuckets>();
    }
    if (imagesInDatabase) {
        auto images = std::make_unique<postgres::PgImageStore>(
            pg->pool(),
            postgres::ImageRetention{.released = options.replacedImageRetention,
                                     .maxReleasedBytes = options.replacedImageBytes},
            postgres::kImageChunkCacheBytes,
            postgres::ChunkReading{&queue, options.requestTimeout});
        // The task keeps a plain pointer: moving the unique_ptr leaves the store where it is, and
        // Backend destroys maintenance before images.
        housekeeping.push_back([store = images.get()](EpochMs now) { store->sweep(now); });
        backend.images = std::move(images);
    } else {
        const std::filesystem::path folder =
            options.images.empty()
                ? dataDir / "images"
                : std::filesystem::path(options.images.substr(kFolderPrefix.size()));
        backend.images = std::make_unique<ImageFolder>(folder);
    }
    if (!housekeeping.empty()) {
        backend.maintenance = std::make_unique<postgres::PgMaintenance>(
            std::move(housekeeping), maintenanceInterval(options), notes);
    }
    return backend;
}

}  // namespace delivery

#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>

#include "app/options.h"
#include "storage/catalogue.h"
#include "storage/image_store.h"
#include "storage/storage_health.h"
#include "storage/storage_queue.h"
#include "storage/stores.h"
#include "storage/throttle_counts.h"

namespace delivery {

namespace postgres {
class CatalogueListener;
class PgMaintenance;
}  // namespace postgres

// What the server keeps its data in, as --database and --images choose: SQLite and a folder of
// the data folder by default (one server), or PostgreSQL for the data and, with
// --images postgresql, for the images too, so that several servers can share everything. On
// PostgreSQL the throttles' counts are kept in the database as well, so that spreading guesses
// or registrations over several servers gains nothing; with SQLite there is one server, and
// they stay in its memory.
struct Backend {
    Backend();
    Backend(Backend&&) noexcept;
    ~Backend();

    std::unique_ptr<Stores> stores;
    std::unique_ptr<ImageStore> images;
    std::unique_ptr<LoginFailureCounts> loginFailures;
    std::unique_ptr<RegistrationBuckets> registrationBuckets;
    // The shared database's housekeeping (PostgreSQL only). Last, so that it stops first.
    std::unique_ptr<postgres::PgMaintenance> maintenance;

    // Starts hearing the catalogue's renames made through other servers (PostgreSQL only; one
    // server on SQLite makes every rename itself). Null when there is nothing to hear.
    std::unique_ptr<postgres::CatalogueListener> listenForRenames(CatalogueChanges& changes,
                                                                  StorageHealth& health) const;

    std::string postgresConninfo;  // empty on SQLite
};

// Threads of the storage queue: as --storage-threads says, or what the engine wants (waits on
// the database's answers are longer than on a local file, so PostgreSQL gets more).
std::size_t storageThreads(const ServerOptions& options, unsigned cores);

// Opens the stores and the images. `dataDir` holds the defaults (delivery.sqlite3, images/);
// `maxConnections` bounds the database connections; downloads of pictures in the database read
// their chunks on `queue`; `health` hears whether the database answers. Throws
// std::runtime_error for values that do not fit together (--images postgresql without a
// PostgreSQL database) and StoreUnavailable when the database cannot be reached.
Backend openBackend(const ServerOptions& options, const std::filesystem::path& dataDir,
                    size_t maxConnections, StorageQueue& queue, StorageHealth& health,
                    std::ostream& log, std::ostream& notes);

}  // namespace delivery

#pragma once

#include <filesystem>
#include <memory>
#include <ostream>

#include "app/options.h"
#include "auth/failure_counts.h"
#include "auth/registration_limiter.h"
#include "images/image_store.h"
#include "storage/store.h"

namespace delivery {

namespace postgres {
class PgMaintenance;
}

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

    std::unique_ptr<Store> store;
    std::unique_ptr<ImageStore> images;
    std::unique_ptr<LoginFailureCounts> loginFailures;
    std::unique_ptr<RegistrationBuckets> registrationBuckets;
    // The shared database's housekeeping (PostgreSQL only). Last, so that it stops first.
    std::unique_ptr<postgres::PgMaintenance> maintenance;
};

// Opens the store and the images. `dataDir` holds the defaults (delivery.sqlite3, images/);
// `maxConnections` bounds the database connections. Throws std::runtime_error for values that
// do not fit together (--images postgresql without a PostgreSQL database) and StoreUnavailable
// when the database cannot be reached.
Backend openBackend(const ServerOptions& options, const std::filesystem::path& dataDir,
                    size_t maxConnections, std::ostream& log, std::ostream& notes);

}  // namespace delivery

#pragma once

#include <cstdint>

#include "storage/postgres/pg_connection.h"

namespace delivery::postgres {

// Keys of the transaction-level advisory locks (pg_advisory_xact_lock(kLockClass, key)) that
// serialise the servers sharing one database.
constexpr std::int32_t kLockClass = 0x64656c76;  // "delv"
constexpr std::int32_t kMigrationLock = 1;
constexpr std::int32_t kSeedLock = 2;

// Brings the database to the schema this build expects, in one transaction under an advisory
// lock: of several servers starting together, the first migrates and the others wait for it,
// then find nothing left to do. Versions are recorded in schema_migrations. Refuses a database
// written by a newer build, or one whose encoding is not UTF8.
void migrateSchema(PgConnection& connection);

int latestSchemaVersion();

}  // namespace delivery::postgres

#pragma once

#include "storage/sqlite/sqlite_connection.h"

namespace delivery::sqlite {

// Brings the database to the schema this build expects, recording the version in
// PRAGMA user_version. Refuses a database written by a newer build.
void migrateSchema(SqliteConnection& connection);

int latestSchemaVersion();

}  // namespace delivery::sqlite

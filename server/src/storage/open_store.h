#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "storage/storage_health.h"
#include "storage/stores.h"

namespace delivery {

// Opens the stores of the database that a --database value names:
//   ""                the embedded default, SQLite at `defaultSqlitePath`;
//   "sqlite:PATH"     SQLite at PATH;
//   anything else     a libpq connection string: a postgresql:// (or postgres://) URI, or
//                     key=value pairs such as "host=/run/postgresql dbname=delivery".
// `maxConnections` bounds the connections the stores keep. Throws std::runtime_error for a value
// that is none of these (without repeating it: it may hold a password), and StoreUnavailable
// when the database cannot be reached. Logs which PostgreSQL database it uses, password left out.
// `health` (may be null) is told whether a PostgreSQL database answers.
std::unique_ptr<Stores> openStores(const std::string& database,
                                   const std::filesystem::path& defaultSqlitePath,
                                   size_t maxConnections, std::ostream& log,
                                   StorageHealth* health = nullptr);

// Whether a --database value names a PostgreSQL database (rather than SQLite).
bool namesPostgres(const std::string& database);

// A --database value fit for a log line: a PostgreSQL connection string is rewritten as its
// key=value pairs without the password; SQLite values stay as they are.
std::string describeDatabase(const std::string& database);

}  // namespace delivery

#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "storage/store.h"

namespace delivery {

// Opens the store that a --database value names:
//   ""                the embedded default, SQLite at `defaultSqlitePath`;
//   "sqlite:PATH"     SQLite at PATH;
//   anything else     a libpq connection string: a postgresql:// (or postgres://) URI, or
//                     key=value pairs such as "host=/run/postgresql dbname=delivery".
// `maxConnections` bounds the connections the store keeps. Throws std::runtime_error for a value
// that is none of these (without repeating it: it may hold a password), and StoreUnavailable
// when the database cannot be reached. Logs which PostgreSQL database it uses, password left out.
std::unique_ptr<Store> openStore(const std::string& database,
                                 const std::filesystem::path& defaultSqlitePath,
                                 size_t maxConnections, std::ostream& log);

// A --database value fit for a log line: a PostgreSQL connection string is rewritten as its
// key=value pairs without the password; SQLite values stay as they are.
std::string describeDatabase(const std::string& database);

}  // namespace delivery

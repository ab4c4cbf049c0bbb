/*
 * Turns a --database value into an open store, or into text fit for a log. openStores() tests the
 * empty value first, then the SQLite prefix, and only then treats the rest as a libpq connection
 * string, which must parse before a PgStore is built from it. The log line and describeDatabase()
 * share one helper that rebuilds the string from the parsed options.
 */
#include "storage/open_store.h"

#include <libpq-fe.h>

#include <optional>
#include <stdexcept>

#include "storage/postgres/pg_store.h"
#include "storage/sqlite/sqlite_store.h"

namespace delivery {

namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

// Only a check of shape: a bare path such as "data.db" fails it, while a value with any '=' passes
// and is left to libpq's parser.
bool isPostgresConnectionString(const std::string& database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://") ||
           database.find('=') != std::string::npos;
}

// The options libpq reads from the string, without the secrets. Empty when it cannot parse it.
std::optional<std::string> parsedWithoutSecrets(const std::string& conninfo) {
    char* error = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    // The message may quote the string, password and all: it is dropped unread.
    PQfreemem(error);
    if (!options) return std::nullopt;
    std::string described;
    // libpq lists every option it knows, ending with a null keyword; those the string did not set
    // have a null value. "host=db password=x" thus becomes "host=db".
    for (const PQconninfoOption* option = options; option->keyword; ++option) {
        const std::string_view keyword = option->keyword;
        if (!option->val || keyword == "password" || keyword == "sslpassword") continue;
        if (!described.empty()) described += ' ';
        described += keyword;
        described += '=';
        described += option->val;
    }
    PQconninfoFree(options);
    return described;
}

}  // namespace

std::string describeDatabase(const std::string& database) {
    if (database.empty() || database.starts_with(kSqlitePrefix)) return database;
    return parsedWithoutSecrets(database).value_or("(unreadable connection string)");
}

// Tells the kind only, not whether the value is valid: "data.db" gives true here, though
// openStores() refuses it.
bool namesPostgres(const std::string& database) {
    return !database.empty() && !database.starts_with(kSqlitePrefix);
}

std::unique_ptr<Stores> openStores(const std::string& database,
                                   const std::filesystem::path& defaultSqlitePath,
                                   size_t maxConnections, std::ostream& log,
                                   StorageHealth* health) {
    if (database.empty()) {
        return std::make_unique<sqlite::SqliteStore>(defaultSqlitePath.string(), maxConnections);
    }
    if (database.starts_with(kSqlitePrefix)) {
        const std::string path = database.substr(kSqlitePrefix.size());
        // "sqlite:" alone is refused rather than taken as the default path, which only an empty
        // value selects.
        if (path.empty()) throw std::runtime_error("--database sqlite: needs a file path");
        return std::make_unique<sqlite::SqliteStore>(path, maxConnections);
    }
    if (!isPostgresConnectionString(database)) {
        throw std::runtime_error(
            "--database takes sqlite:PATH, a postgresql:// URI or key=value pairs");
    }
    const auto described = parsedWithoutSecrets(database);
    if (!described) {
        throw std::runtime_error(
            "--database is not a connection string libpq can read (not shown: it may hold a "
            "password)");
    }
    log << "using PostgreSQL database " << *described << '\n';
    // The store gets the original string, since the described one lacks the password needed to
    // connect.
    return std::make_unique<postgres::PgStore>(
        database, postgres::PoolSettings{.maxConnections = maxConnections, .health = health});
}

}  // namespace delivery

#include "storage/sqlite/schema.h"

#include <array>
#include <string>

namespace delivery::sqlite {

namespace {

// Each entry moves the schema one version up. Never edit a published entry: append a new one.
constexpr std::array kMigrations = {
    // Version 1: accounts, sessions, the territorial catalogue and the searchable documents.
    R"sql(
        CREATE TABLE accounts (
            id            INTEGER PRIMARY KEY,
            email         TEXT NOT NULL UNIQUE COLLATE NOCASE,
            password_hash TEXT NOT NULL,
            nombre        TEXT NOT NULL,
            apellido      TEXT NOT NULL,
            tel           TEXT NOT NULL,
            created_at    INTEGER NOT NULL
        );
        CREATE TABLE sessions (
            token_hash BLOB PRIMARY KEY,
            account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
            expires_at INTEGER NOT NULL
        ) WITHOUT ROWID;
        CREATE INDEX sessions_by_expiry ON sessions(expires_at);
        CREATE TABLE provinces (
            code TEXT PRIMARY KEY,
            name TEXT NOT NULL
        ) WITHOUT ROWID;
        CREATE TABLE municipalities (
            province_code TEXT NOT NULL REFERENCES provinces(code),
            code          TEXT NOT NULL,
            name          TEXT NOT NULL,
            PRIMARY KEY (province_code, code)
        ) WITHOUT ROWID;
        -- remove_diacritics 2 folds every accent, so "nino" finds "niño" and "NIÑO".
        CREATE VIRTUAL TABLE documents USING fts5(
            body, tokenize = 'unicode61 remove_diacritics 2'
        );
    )sql",
    // Version 2: a revision of the catalogue, moved on by every rename, which tells a server
    // whether the catalogue reply it keeps is still current.
    R"sql(
        CREATE TABLE catalogue_revision (
            single   INTEGER PRIMARY KEY CHECK (single = 1),
            revision INTEGER NOT NULL
        );
        INSERT INTO catalogue_revision VALUES (1, 0);
    )sql",
};

int currentVersion(SqliteConnection& connection) {
    return static_cast<int>(connection.exec("PRAGMA user_version").integer(0, 0));
}

}  // namespace

int latestSchemaVersion() { return static_cast<int>(kMigrations.size()); }

void migrateSchema(SqliteConnection& connection) {
    connection.execScript("PRAGMA journal_mode = WAL;");
    for (;;) {
        // The version is read inside the write transaction, so two servers starting on the same
        // folder never apply the same step twice.
        SqliteTransaction transaction(connection);
        const int version = currentVersion(connection);
        if (version > latestSchemaVersion()) {
            throw SqliteError(SQLITE_ERROR, "database schema version " + std::to_string(version) +
                                                " is newer than this server knows (" +
                                                std::to_string(latestSchemaVersion()) + ")");
        }
        if (version == latestSchemaVersion()) return;
        connection.execScript(kMigrations[static_cast<size_t>(version)]);
        // PRAGMA takes no bound parameters; the value is a number of our own.
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(version + 1);
        connection.execScript(setVersion.c_str());
        transaction.commit();
    }
}

}  // namespace delivery::sqlite

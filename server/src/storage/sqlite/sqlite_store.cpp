// Construction, accounts and sessions of the SQLite store. The catalogue and the documents live
// in sqlite_catalogue.cpp and sqlite_documents.cpp.
#include "storage/sqlite/sqlite_store.h"

#include "storage/sqlite/schema.h"
#include "util/clock.h"

namespace delivery::sqlite {

SqliteStore::SqliteStore(const std::string& databasePath, size_t maxConnections)
    : pool_(databasePath, maxConnections) {
    auto connection = pool_.acquire();
    migrateSchema(*connection);
}

CreateAccountResult SqliteStore::createAccount(const UserProfile& profile,
                                               std::string_view passwordHash) {
    auto connection = pool_.acquire();
    auto insert = connection->prepare(
        "INSERT INTO accounts (email, password_hash, nombre, apellido, tel, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (email) DO NOTHING");
    insert.bind(1, profile.email)
        .bind(2, passwordHash)
        .bind(3, profile.nombre)
        .bind(4, profile.apellido)
        .bind(5, profile.tel)
        .bind(6, epochMsNow())
        .run();
    return connection->changes() == 1 ? CreateAccountResult::Created
                                      : CreateAccountResult::EmailTaken;
}

std::optional<StoredAccount> SqliteStore::findAccount(std::string_view email) {
    auto connection = pool_.acquire();
    auto select = connection->prepare(
        "SELECT id, email, nombre, apellido, tel, password_hash FROM accounts WHERE email = ?1");
    select.bind(1, email);
    if (!select.step()) return std::nullopt;
    return StoredAccount{
        .id = select.integer(0),
        .profile = {select.text(1), select.text(2), select.text(3), select.text(4)},
        .passwordHash = select.text(5),
    };
}

void SqliteStore::createSession(std::string_view tokenHash, std::int64_t accountId,
                                EpochMs expiresAt) {
    auto connection = pool_.acquire();
    connection
        ->prepare("INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)")
        .bindBlob(1, tokenHash)
        .bind(2, accountId)
        .bind(3, expiresAt)
        .run();
}

std::optional<std::int64_t> SqliteStore::findLiveSession(std::string_view tokenHash, EpochMs now) {
    auto connection = pool_.acquire();
    auto select = connection->prepare(
        "SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2");
    select.bindBlob(1, tokenHash).bind(2, now);
    if (!select.step()) return std::nullopt;
    return select.integer(0);
}

void SqliteStore::deleteExpiredSessions(EpochMs now) {
    auto connection = pool_.acquire();
    connection->prepare("DELETE FROM sessions WHERE expires_at <= ?1").bind(1, now).run();
}

}  // namespace delivery::sqlite

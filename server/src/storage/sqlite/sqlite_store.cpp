// Construction, accounts and sessions of the SQLite store. The catalogue and the documents live
// in sqlite_catalogue.cpp and sqlite_documents.cpp.
#include "storage/sqlite/sqlite_store.h"

#include "storage/sqlite/schema.h"

namespace delivery::sqlite {

// The schema is migrated on one pooled connection before the constructor returns, so no caller can
// reach a store while its tables are still outdated. If the migration throws, there is no
// SqliteStore to use.
SqliteStore::SqliteStore(const std::string& databasePath, size_t maxConnections)
    : pool_(databasePath, maxConnections) {
    auto connection = pool_.acquire();
    migrateSchema(*connection);
}

CreateAccountResult SqliteAccounts::createAccount(const UserProfile& profile,
                                                  std::string_view passwordHash) {
    auto connection = pool_.acquire();
    // The insert itself decides whether the address is free, so two registrations racing for one
    // e-mail cannot both succeed, as they might after a separate lookup. A conflict on email
    // raises no error but leaves 0 affected rows, which becomes EmailTaken; 1 row means Created.
    const auto insert = connection->exec(
        "INSERT INTO accounts (email, password_hash, nombre, apellido, tel, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (email) DO NOTHING",
        SqliteParams()
            .text(profile.email)
            .text(passwordHash)
            .text(profile.nombre)
            .text(profile.apellido)
            .text(profile.tel)
            .integer(epochMsNow()));
    return insert.affectedRows() == 1 ? CreateAccountResult::Created
                                      : CreateAccountResult::EmailTaken;
}

std::optional<StoredAccount> SqliteAccounts::findAccount(std::string_view email) {
    auto connection = pool_.acquire();
    const auto select = connection->exec(
        "SELECT id, email, nombre, apellido, tel, password_hash FROM accounts WHERE email = ?1",
        SqliteParams().text(email));
    if (select.rows() == 0) return std::nullopt;
    // Column numbers follow the SELECT list: 0 is the id, 1 to 4 fill UserProfile in its
    // declaration order, 5 is the hash. Reordering either one means changing the other.
    return StoredAccount{
        .id = select.integer(0, 0),
        .profile = {select.text(0, 1), select.text(0, 2), select.text(0, 3), select.text(0, 4)},
        .passwordHash = select.text(0, 5),
    };
}

void SqliteSessions::createSession(std::string_view tokenHash, std::int64_t accountId,
                                   EpochMs expiresAt) {
    auto connection = pool_.acquire();
    // The hash is bound with bytes() here and in findLiveSession alike; SQLite never finds a blob
    // equal to a text, so the two must stay the same.
    connection->exec(
        "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES (?1, ?2, ?3)",
        SqliteParams().bytes(tokenHash).integer(accountId).integer(expiresAt));
}

std::optional<std::int64_t> SqliteSessions::findLiveSession(std::string_view tokenHash,
                                                            EpochMs now) {
    auto connection = pool_.acquire();
    // The expiry moment itself is already too late: a session with expires_at 1000 is found at 999
    // but not at 1000.
    const auto select = connection->exec(
        "SELECT account_id FROM sessions WHERE token_hash = ?1 AND expires_at > ?2",
        SqliteParams().bytes(tokenHash).integer(now));
    if (select.rows() == 0) return std::nullopt;
    return select.integer(0, 0);
}

void SqliteSessions::deleteExpiredSessions(EpochMs now) {
    auto connection = pool_.acquire();
    // Exact complement of the test in findLiveSession, so a session that could still be found is
    // not deleted.
    connection->exec("DELETE FROM sessions WHERE expires_at <= ?1", SqliteParams().integer(now));
}

}  // namespace delivery::sqlite

// Construction, accounts and sessions of the PostgreSQL store. The catalogue and the documents
// live in pg_catalogue.cpp and pg_documents.cpp.
#include "storage/postgres/pg_store.h"

#include "storage/postgres/pg_schema.h"
#include "util/clock.h"
#include "util/utf8.h"

namespace delivery::postgres {

bool storableText(std::string_view text) {
    // NUL needs its own test because it is valid UTF-8, yet PostgreSQL text cannot hold it.
    return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

PgStore::PgStore(const std::string& conninfo, PoolSettings settings)
    : PgStore(std::make_shared<ConnectionPool>(conninfo, settings)) {}

PgStore::PgStore(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {
    // One lease spans the whole migration, since its transaction and advisory lock belong to a
    // single connection. It goes back to the pool when the constructor ends.
    auto connection = pool_->acquire();
    migrateSchema(*connection);
}

// The unique index on the lowercased email decides whether the address is free. There is no lookup
// beforehand, so of two simultaneous registrations only one can insert its row.
CreateAccountResult PgAccounts::createAccount(const UserProfile& profile,
                                              std::string_view passwordHash) {
    auto connection = pool_.acquire();
    const auto insert = connection->exec(
        "INSERT INTO accounts (email, password_hash, nombre, apellido, tel, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
        PgParams()
            .text(profile.email)
            .text(passwordHash)
            .text(profile.nombre)
            .text(profile.apellido)
            .text(profile.tel)
            .integer(epochMsNow()));
    // A conflict inserts nothing and raises no error: with "ana" stored, "ANA" affects 0 rows and
    // gives EmailTaken.
    return insert.affectedRows() == 1 ? CreateAccountResult::Created
                                      : CreateAccountResult::EmailTaken;
}

std::optional<StoredAccount> PgAccounts::findAccount(std::string_view email) {
    if (!storableText(email)) return std::nullopt;
    auto connection = pool_.acquire();
    // The condition repeats the expression of the index accounts_email_nocase; written otherwise,
    // it could not use that index. Being unique, the index also limits the result to one row.
    const auto select = connection->exec(
        "SELECT id, email, nombre, apellido, tel, password_hash FROM accounts "
        "WHERE lower(email COLLATE \"C\") = lower($1 COLLATE \"C\")",
        PgParams().text(email));
    if (select.rows() == 0) return std::nullopt;
    // Column numbers follow the SELECT list, and the profile is filled by position, so a change to
    // either order must be made in both.
    return StoredAccount{
        .id = select.integer(0, 0),
        .profile = {select.text(0, 1), select.text(0, 2), select.text(0, 3), select.text(0, 4)},
        .passwordHash = select.text(0, 5),
    };
}

// The hash is the primary key and the account a foreign key, so a repeated hash or an unknown
// account violates a constraint.
void PgSessions::createSession(std::string_view tokenHash, std::int64_t accountId,
                               EpochMs expiresAt) {
    auto connection = pool_.acquire();
    connection->exec(
        "INSERT INTO sessions (token_hash, account_id, expires_at) VALUES ($1, $2, $3)",
        PgParams().bytes(tokenHash).integer(accountId).integer(expiresAt));
}

// Expiry is tested here, so a session ends on time even if its row has not been deleted yet. One
// with `expires_at` 1000 is found at 999 but not at 1000.
std::optional<std::int64_t> PgSessions::findLiveSession(std::string_view tokenHash, EpochMs now) {
    auto connection = pool_.acquire();
    const auto select = connection->exec(
        "SELECT account_id FROM sessions WHERE token_hash = $1 AND expires_at > $2",
        PgParams().bytes(tokenHash).integer(now));
    if (select.rows() == 0) return std::nullopt;
    return select.integer(0, 0);
}

void PgSessions::deleteExpiredSessions(EpochMs now) {
    auto connection = pool_.acquire();
    // The exact complement of the test in findLiveSession(): no row that it could still return is
    // deleted.
    connection->exec("DELETE FROM sessions WHERE expires_at <= $1", PgParams().integer(now));
}

}  // namespace delivery::postgres

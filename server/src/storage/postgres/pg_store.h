#pragma once

#include <memory>
#include <string>

#include "storage/postgres/pg_pool.h"
#include "storage/stores.h"

namespace delivery::postgres {

class PgAccounts final : public AccountStore {
public:
    explicit PgAccounts(ConnectionPool& pool) : pool_(pool) {}
    CreateAccountResult createAccount(const UserProfile& profile,
                                      std::string_view passwordHash) override;
    std::optional<StoredAccount> findAccount(std::string_view email) override;

private:
    ConnectionPool& pool_;
};

class PgSessions final : public SessionStore {
public:
    explicit PgSessions(ConnectionPool& pool) : pool_(pool) {}
    void createSession(std::string_view tokenHash, std::int64_t accountId,
                       EpochMs expiresAt) override;
    std::optional<std::int64_t> findLiveSession(std::string_view tokenHash, EpochMs now) override;
    void deleteExpiredSessions(EpochMs now) override;

private:
    ConnectionPool& pool_;
};

// The channel on which each rename is announced at its commit, with a payload of
// {"revision": n, "code": ..., "name": ...} (see CatalogueListener).
inline constexpr const char* kCatalogueChannel = "delivery_catalogue";

class PgCatalogue final : public CatalogueStore {
public:
    explicit PgCatalogue(ConnectionPool& pool) : pool_(pool) {}
    std::vector<Province> provinces() override;
    Catalogue catalogue() override;
    std::optional<ProvinceRename> renameProvince(std::string_view code,
                                                 std::string_view name) override;
    std::int64_t catalogueRevision() override;
    bool hasCatalogue() override;
    bool insertCatalogue(const std::vector<Province>& provinces,
                         const std::vector<Municipality>& municipalities) override;

private:
    ConnectionPool& pool_;
};

class PgDocuments final : public DocumentStore {
public:
    explicit PgDocuments(ConnectionPool& pool) : pool_(pool) {}
    std::vector<std::string> searchDocuments(std::string_view userText, int limit) override;
    bool hasDocuments() override;
    bool insertDocuments(const std::vector<std::string>& documents) override;

private:
    ConnectionPool& pool_;
};

// The database of several servers: a bounded pool of connections, statements prepared once per
// connection, every value bound as data; one store per domain on it. Each call that cannot
// reach the database throws StoreUnavailable promptly; the pool replaces lost connections, so
// calls succeed again once the database is back, without reopening the store.
class PgStore final : public Stores {
public:
    // Connects with a libpq connection string and brings the schema up to date. Throws
    // StoreUnavailable when the database cannot be reached.
    PgStore(const std::string& conninfo, PoolSettings settings);
    // The same on a pool that others share (the images and the throttles of the same database).
    explicit PgStore(std::shared_ptr<ConnectionPool> pool);

    const std::shared_ptr<ConnectionPool>& pool() const { return pool_; }

    AccountStore& accounts() override { return accounts_; }
    SessionStore& sessions() override { return sessions_; }
    CatalogueStore& catalogue() override { return catalogue_; }
    DocumentStore& documents() override { return documents_; }

private:
    std::shared_ptr<ConnectionPool> pool_;
    PgAccounts accounts_{*pool_};
    PgSessions sessions_{*pool_};
    PgCatalogue catalogue_{*pool_};
    PgDocuments documents_{*pool_};
};

// Text the database can hold: valid UTF-8 without NUL bytes. A key outside that set cannot be
// stored, so looking it up finds nothing.
bool storableText(std::string_view text);

}  // namespace delivery::postgres

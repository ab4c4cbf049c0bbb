#pragma once

#include <memory>
#include <string>

#include "storage/postgres/pg_pool.h"
#include "storage/store.h"

namespace delivery::postgres {

// The store for several servers on one PostgreSQL database: a bounded pool of connections,
// statements prepared once per connection, every value bound as data. Each call that cannot
// reach the database throws StoreUnavailable promptly; the pool replaces lost connections, so
// calls succeed again once the database is back, without reopening the store.
class PgStore final : public Store {
public:
    // Connects with a libpq connection string and brings the schema up to date. Throws
    // StoreUnavailable when the database cannot be reached.
    PgStore(const std::string& conninfo, PoolSettings settings);
    // The same on a pool that others share (the images and the throttles of the same database).
    explicit PgStore(std::shared_ptr<ConnectionPool> pool);

    const std::shared_ptr<ConnectionPool>& pool() const { return pool_; }

    CreateAccountResult createAccount(const UserProfile& profile,
                                      std::string_view passwordHash) override;
    std::optional<StoredAccount> findAccount(std::string_view email) override;

    void createSession(std::string_view tokenHash, std::int64_t accountId,
                       EpochMs expiresAt) override;
    std::optional<std::int64_t> findLiveSession(std::string_view tokenHash, EpochMs now) override;
    void deleteExpiredSessions(EpochMs now) override;

    std::vector<Province> provinces() override;
    std::vector<ProvinceTowns> provincesWithTowns() override;
    std::optional<std::vector<Municipality>> municipalities(std::string_view provinceCode) override;
    std::optional<Province> renameProvince(std::string_view code, std::string_view name) override;
    std::int64_t catalogueRevision() override;

    std::vector<std::string> searchDocuments(std::string_view userText, int limit) override;

    bool hasCatalogue() override;
    bool insertCatalogue(const std::vector<Province>& provinces,
                         const std::vector<Municipality>& municipalities) override;
    bool hasDocuments() override;
    bool insertDocuments(const std::vector<std::string>& documents) override;

private:
    std::shared_ptr<ConnectionPool> pool_;
};

// Text the database can hold: valid UTF-8 without NUL bytes. A key outside that set cannot be
// stored, so looking it up finds nothing.
bool storableText(std::string_view text);

}  // namespace delivery::postgres

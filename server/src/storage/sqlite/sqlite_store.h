#pragma once

#include <string>

#include "storage/sqlite/connection_pool.h"
#include "storage/store.h"

namespace delivery::sqlite {

// The embedded store: one SQLite file in WAL mode, a pool of connections, and prepared
// statements for every query.
class SqliteStore final : public Store {
public:
    // Opens (or creates) the database file and brings its schema up to date.
    SqliteStore(const std::string& databasePath, size_t maxConnections);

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
    ConnectionPool pool_;
};

}  // namespace delivery::sqlite

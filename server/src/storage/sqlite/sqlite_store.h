/*
 * Implements the four domain store interfaces on SQLite and ties them to one database. SqliteStore
 * owns the connection pool and the four stores, and hands the stores out as references to their
 * interfaces. Each store holds just a reference to that shared pool, so it keeps no connection
 * between calls as a member. The references handed out, and the stores behind them, are valid only
 * as long as the SqliteStore lives.
 */
#pragma once

#include <memory>
#include <string>

#include "storage/sqlite/connection_pool.h"
#include "storage/stores.h"

namespace delivery::sqlite {

class SqliteAccounts final : public AccountStore {
public:
    // Binds to the pool without owning it: the pool must outlive this object.
    explicit SqliteAccounts(ConnectionPool& pool) : pool_(pool) {}
    CreateAccountResult createAccount(const UserProfile& profile,
                                      std::string_view passwordHash) override;
    std::optional<StoredAccount> findAccount(std::string_view email) override;

private:
    ConnectionPool& pool_;
};

class SqliteSessions final : public SessionStore {
public:
    explicit SqliteSessions(ConnectionPool& pool) : pool_(pool) {}
    void createSession(std::string_view tokenHash, std::int64_t accountId,
                       EpochMs expiresAt) override;
    std::optional<std::int64_t> findLiveSession(std::string_view tokenHash, EpochMs now) override;
    void deleteExpiredSessions(EpochMs now) override;

private:
    ConnectionPool& pool_;
};

class SqliteCatalogue final : public CatalogueStore {
public:
    explicit SqliteCatalogue(ConnectionPool& pool) : pool_(pool) {}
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

class SqliteDocuments final : public DocumentStore {
public:
    explicit SqliteDocuments(ConnectionPool& pool) : pool_(pool) {}
    std::vector<std::string> searchDocuments(std::string_view userText, int limit) override;
    bool hasDocuments() override;
    bool insertDocuments(const std::vector<std::string>& documents) override;

private:
    ConnectionPool& pool_;
};

// The embedded database: one SQLite file in WAL mode, a pool of connections, and prepared
// statements for every query; one store per domain on it.
class SqliteStore final : public Stores {
public:
    // Opens (or creates) the database file and brings its schema up to date.
    SqliteStore(const std::string& databasePath, size_t maxConnections);

    // Returns a member, not a new object: repeated calls give the same store, and the caller must
    // not delete it.
    AccountStore& accounts() override { return accounts_; }
    SessionStore& sessions() override { return sessions_; }
    CatalogueStore& catalogue() override { return catalogue_; }
    DocumentStore& documents() override { return documents_; }

private:
    // Must stay declared before the stores. Members are built in declaration order and destroyed
    // in reverse, so the pool exists when the stores bind to it and is still there while they are
    // destroyed.
    ConnectionPool pool_;
    // These initialisers pass the pool on, so the constructor has only the pool itself to set up.
    SqliteAccounts accounts_{pool_};
    SqliteSessions sessions_{pool_};
    SqliteCatalogue catalogue_{pool_};
    SqliteDocuments documents_{pool_};
};

}  // namespace delivery::sqlite

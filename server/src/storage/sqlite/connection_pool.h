#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/sqlite/sqlite_connection.h"

namespace delivery::sqlite {

// Hands out database connections, one thread at a time per connection. In WAL mode readers on
// different connections run side by side; connections are opened lazily up to `maxSize`. A
// connection given back with a transaction still open is closed (which rolls it back) rather
// than handed to the next caller.
class ConnectionPool {
public:
    ConnectionPool(std::string path, size_t maxSize);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<SqliteConnection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&&) = default;
        ~Lease();
        SqliteConnection& operator*() const { return *connection_; }
        SqliteConnection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<SqliteConnection> connection_;
    };

    Lease acquire();

private:
    void release(std::unique_ptr<SqliteConnection> connection);

    std::string path_;
    size_t maxSize_;
    size_t opened_ = 0;
    std::vector<std::unique_ptr<SqliteConnection>> idle_;
    std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace delivery::sqlite

#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/sqlite/sqlite_connection.h"

namespace delivery::sqlite {

// Hands out database connections, one thread at a time per connection. In WAL mode readers on
// different connections run side by side; connections are opened lazily up to `maxSize`.
class ConnectionPool {
public:
    ConnectionPool(std::string path, size_t maxSize);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> connection)
            : pool_(&pool), connection_(std::move(connection)) {}
        Lease(Lease&&) = default;
        ~Lease();
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<Connection> connection_;
    };

    Lease acquire();

private:
    void release(std::unique_ptr<Connection> connection);

    std::string path_;
    size_t maxSize_;
    size_t opened_ = 0;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace delivery::sqlite

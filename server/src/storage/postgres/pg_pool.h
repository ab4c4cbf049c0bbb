#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "storage/postgres/pg_connection.h"
#include "storage/storage_health.h"
#include "storage/storage_job.h"

namespace delivery::postgres {

struct PoolSettings {
    size_t maxConnections = 8;
    // How long a caller waits for a connection another thread holds before giving up (less
    // when the storage job it works for has less time left).
    std::chrono::milliseconds acquireTimeout{2000};
    // Told whether connections can be made and statements answered; may be null.
    StorageHealth* health = nullptr;
};

// Hands out database connections, one thread at a time per connection, opened lazily up to
// `maxConnections`. A connection that was lost, or that the server closed while idle, is dropped
// and its place freed, so the pool heals itself once the database is back. Every way of not
// getting a connection (none free in time, the server unreachable) throws StoreUnavailable.
// A connection lent to a storage job can be stopped by the job's deadline (a cancel request);
// it is dropped afterwards rather than lent again.
class ConnectionPool {
public:
    ConnectionPool(std::string conninfo, PoolSettings settings);

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<PgConnection> connection);
        Lease(Lease&&) = default;
        ~Lease();
        PgConnection& operator*() const { return *connection_; }
        PgConnection* operator->() const { return connection_.get(); }

    private:
        ConnectionPool* pool_;
        std::unique_ptr<PgConnection> connection_;
        StorageJob* job_ = nullptr;
        StorageJob::Interruptible interruptible_;
    };

    Lease acquire();

private:
    void release(std::unique_ptr<PgConnection> connection);
    std::unique_ptr<PgConnection> takeIdle(std::unique_lock<std::mutex>& lock);
    void forgetOne();

    std::string conninfo_;
    PoolSettings settings_;
    size_t opened_ = 0;  // idle, leased, and being connected
    std::vector<std::unique_ptr<PgConnection>> idle_;
    std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace delivery::postgres

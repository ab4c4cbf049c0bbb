#include "storage/postgres/pg_pool.h"

#include "storage/store.h"

namespace delivery::postgres {

ConnectionPool::ConnectionPool(std::string conninfo, PoolSettings settings)
    : conninfo_(std::move(conninfo)), settings_(settings) {
    if (settings_.maxConnections == 0) settings_.maxConnections = 1;
}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + settings_.acquireTimeout;
    for (;;) {
        const bool ready = available_.wait_until(
            lock, deadline, [&] { return !idle_.empty() || opened_ < settings_.maxConnections; });
        if (!ready) throw StoreUnavailable("no free database connection");
        if (auto connection = takeIdle(lock)) return Lease(*this, std::move(connection));
        if (opened_ < settings_.maxConnections) break;
    }

    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<PgConnection>(conninfo_));
    } catch (...) {
        forgetOne();
        throw;
    }
}

// An idle connection that the server closed meanwhile is dropped here, outside the lock, and the
// next one tried; nullptr when none is left.
std::unique_ptr<PgConnection> ConnectionPool::takeIdle(std::unique_lock<std::mutex>& lock) {
    while (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        const bool open = connection->stillOpen();
        if (open) {
            lock.lock();
            return connection;
        }
        connection.reset();
        lock.lock();
        --opened_;
    }
    return nullptr;
}

void ConnectionPool::forgetOne() {
    {
        std::lock_guard lock(mutex_);
        --opened_;
    }
    available_.notify_one();
}

void ConnectionPool::release(std::unique_ptr<PgConnection> connection) {
    if (!connection->reusable()) {
        connection.reset();
        forgetOne();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(std::move(connection));
    }
    available_.notify_one();
}

}  // namespace delivery::postgres

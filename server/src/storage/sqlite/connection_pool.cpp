/*
 * Lends database connections through leases that give them back on destruction. acquire() takes an
 * idle connection, opens one, or waits for release() to signal. The mutex guards idle_ and
 * opened_, which counts idle, lent and opening connections alike.
 */
#include "storage/sqlite/connection_pool.h"

#include "storage/storage_errors.h"
#include "storage/storage_job.h"

namespace delivery::sqlite {

// With a size of zero, acquire() would wait for a connection that could never exist.
ConnectionPool::ConnectionPool(std::string path, size_t maxSize)
    : path_(std::move(path)), maxSize_(maxSize == 0 ? 1 : maxSize) {}

ConnectionPool::Lease::~Lease() {
    if (connection_) pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    const auto free = [&] { return !idle_.empty() || opened_ < maxSize_; };
    if (const StorageJob* job = StorageJob::current()) {
        if (!available_.wait_until(lock, job->deadline(), free)) {
            throw StorageTimedOut("no free database connection before the deadline");
        }
    } else {
        available_.wait(lock, free);
    }
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(connection));
    }
    // The slot is claimed before unlocking, so threads opening connections at the same time cannot
    // together exceed maxSize_.
    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, std::make_unique<SqliteConnection>(path_));
    } catch (...) {
        // A failed open gives its slot back, or the pool would shrink for good.
        lock.lock();
        --opened_;
        available_.notify_one();
        throw;
    }
}

void ConnectionPool::release(std::unique_ptr<SqliteConnection> connection) {
    const bool reusable = connection->reusable();
    // Closed before opened_ drops, so a replacement cannot push the open connections past
    // maxSize_.
    if (!reusable) connection.reset();
    {
        std::lock_guard lock(mutex_);
        if (reusable) {
            idle_.push_back(std::move(connection));
        } else {
            --opened_;
        }
    }
    available_.notify_one();
}

}  // namespace delivery::sqlite

/*
 * Lends database connections to threads: acquire() takes an idle one or opens another, and the
 * Lease's destructor passes it to release(), which keeps or closes it. `mutex_` guards `idle_` and
 * `opened_`; connecting, probing and closing are done outside it, as they may be slow. A place
 * counted in `opened_` stays taken until its connection is closed or fails to open.
 */
#include "storage/postgres/pg_pool.h"

#include "storage/storage_errors.h"

#include <algorithm>

namespace delivery::postgres {

ConnectionPool::ConnectionPool(std::string conninfo, PoolSettings settings)
    : conninfo_(std::move(conninfo)), settings_(settings) {
    // With a maximum of 0 no connection could ever be opened and acquire() would always time out.
    if (settings_.maxConnections == 0) settings_.maxConnections = 1;
}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<PgConnection> connection)
    : pool_(&pool), connection_(std::move(connection)), job_(StorageJob::current()) {
    if (job_) {
        interruptible_ = job_->interruptibleBy(
            [connection = connection_.get()] { connection->cancelStatement(); });
    }
}

ConnectionPool::Lease::~Lease() {
    // A Lease that was moved from holds no connection and has nothing to give back.
    if (!connection_) return;
    // No cancel request can be under way past this point.
    interruptible_ = StorageJob::Interruptible();
    // A cancel request may reach the server late and would then stop the next borrower's
    // statement.
    if (job_ && job_->wasCutOff()) connection_->retire();
    pool_->release(std::move(connection_));
}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    const StorageJob* job = StorageJob::current();
    const auto giveUp = std::chrono::steady_clock::now() + settings_.acquireTimeout;
    // With 500 ms left to the job and a timeout of 2000 ms, the wait ends after 500 ms.
    const auto deadline = job ? std::min(giveUp, job->deadline()) : giveUp;
    for (;;) {
        const bool ready = available_.wait_until(
            lock, deadline, [&] { return !idle_.empty() || opened_ < settings_.maxConnections; });
        if (!ready && job && job->expired()) {
            throw StorageTimedOut("no free database connection before the deadline");
        }
        if (!ready) throw StoreUnavailable("no free database connection");
        // takeIdle() returns with the lock held, so the test below and the increment after the
        // loop are one step.
        if (auto connection = takeIdle(lock)) return Lease(*this, std::move(connection));
        if (opened_ < settings_.maxConnections) break;
    }

    // The place is claimed before unlocking, so that threads connecting at once cannot exceed the
    // maximum; both failure paths return it through forgetOne().
    ++opened_;
    lock.unlock();
    std::unique_ptr<PgConnection> connection;
    try {
        connection = std::make_unique<PgConnection>(conninfo_);
    } catch (const StoreUnavailable&) {
        if (settings_.health) settings_.health->lost();
        forgetOne();
        throw;
    } catch (...) {
        forgetOne();
        throw;
    }
    if (settings_.health) settings_.health->reached();
    return Lease(*this, std::move(connection));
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
        // Closed before its place is freed, so open connections never outnumber the maximum.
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
    // One place was freed, so one waiter is enough to wake.
    available_.notify_one();
}

void ConnectionPool::release(std::unique_ptr<PgConnection> connection) {
    if (settings_.health) {
        if (connection->lost()) {
            settings_.health->lost();
        } else {
            settings_.health->reached();
        }
    }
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

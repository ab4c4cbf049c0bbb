#pragma once

#include <memory>

#include "storage/postgres/pg_pool.h"
#include "storage/throttle_counts.h"
#include "util/clock.h"

namespace delivery::postgres {

// Failed-login counts in the shared database, so that every server sees every failure: a row
// per (account, address) and per address, and the failures of each second. Keys are stored as
// bytes, exactly as typed.
class PgLoginFailureCounts final : public LoginFailureCounts {
public:
    explicit PgLoginFailureCounts(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

    Seen read(std::string_view accountKey, std::string_view address,
              Clock::time_point now) override;
    void add(std::string_view accountKey, std::string_view address, Clock::time_point now) override;
    void clearAccount(std::string_view accountKey) override;

private:
    std::shared_ptr<ConnectionPool> pool_;
};

// Registration buckets in the shared database; a bucket's row is locked while it is updated.
class PgRegistrationBuckets final : public RegistrationBuckets {
public:
    explicit PgRegistrationBuckets(std::shared_ptr<ConnectionPool> pool) : pool_(std::move(pool)) {}

    std::chrono::seconds update(std::string_view address, const TokenBucket& full,
                                const Take& take) override;

private:
    std::shared_ptr<ConnectionPool> pool_;
};

// Forgets what no longer slows anyone down, as of `now`: failures a day old, per-second counts
// older than two minutes, and buckets untouched for an hour (full again). Safe to run from
// several servers at once.
void sweepThrottleCounts(ConnectionPool& pool, EpochMs now);

}  // namespace delivery::postgres

#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace delivery {

// A bucket of registrations for one client address: it holds up to the hourly allowance and
// refills evenly; a registration takes one.
struct TokenBucket {
    using Clock = std::chrono::system_clock;
    double tokens = 0;
    Clock::time_point updated{};
};

// Where RegistrationLimiter keeps its buckets: in memory for a server on its own, or in the
// database that several servers share, so that spreading registrations over them gains nothing.
class RegistrationBuckets {
public:
    // Changes the bucket, returning how long the caller must wait (zero: it took one).
    using Take = std::function<std::chrono::seconds(TokenBucket&)>;

    virtual ~RegistrationBuckets() = default;
    // Runs `take` on the bucket of `address` (`full` when it has none) with no other change to
    // that bucket in between, and keeps what it leaves.
    virtual std::chrono::seconds update(std::string_view address, const TokenBucket& full,
                                        const Take& take) = 0;
};

// The buckets of a server on its own, at most 100,000; when full, those untouched for an hour
// (full again by now) are dropped first.
class MemoryRegistrationBuckets final : public RegistrationBuckets {
public:
    std::chrono::seconds update(std::string_view address, const TokenBucket& full,
                                const Take& take) override;

private:
    std::mutex mutex_;
    std::unordered_map<std::string, TokenBucket> buckets_;
};

// Registrations per client address: at most `perHour` in any hour, as a bucket that refills
// evenly. Each registration costs a password hash and a row, so one address cannot fill the
// database or the hashing queue. 0 turns the limit off.
class RegistrationLimiter {
public:
    using Clock = TokenBucket::Clock;

    // Buckets in memory.
    explicit RegistrationLimiter(unsigned perHour);
    RegistrationLimiter(unsigned perHour, std::unique_ptr<RegistrationBuckets> buckets);

    // Zero when a registration from `address` may go ahead now (and counts it), otherwise how
    // long to wait.
    std::chrono::seconds tryTake(std::string_view address, Clock::time_point now);

private:
    unsigned perHour_;
    std::unique_ptr<RegistrationBuckets> buckets_;
};

}  // namespace delivery

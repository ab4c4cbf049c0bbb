#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>

#include "storage/throttle_counts.h"

namespace delivery {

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
    // Attempts told to wait so far.
    std::uint64_t refused() const { return refused_.load(std::memory_order_relaxed); }

private:
    unsigned perHour_;
    std::unique_ptr<RegistrationBuckets> buckets_;
    std::atomic<std::uint64_t> refused_{0};
};

}  // namespace delivery

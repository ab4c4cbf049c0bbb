#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace delivery {

// Registrations per client address: at most `perHour` in any hour, as a bucket that refills
// evenly. Each registration costs a password hash and a row, so one address cannot fill the
// database or the hashing queue. 0 turns the limit off.
class RegistrationLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit RegistrationLimiter(unsigned perHour) : perHour_(perHour) {}

    // Zero when a registration from `address` may go ahead now (and counts it), otherwise how
    // long to wait.
    std::chrono::seconds tryTake(std::string_view address, Clock::time_point now);

private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point updated;
    };

    unsigned perHour_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace delivery

#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

#include "storage/throttle_counts.h"

namespace delivery {

// The failed-login counts of a server on its own. The tables are bounded: when one is full, the
// entries whose last failure is older than `forgetAfter` are dropped, and all of them if that is
// not enough.
class MemoryLoginFailureCounts final : public LoginFailureCounts {
public:
    explicit MemoryLoginFailureCounts(std::chrono::seconds forgetAfter = std::chrono::minutes(30))
        : forgetAfter_(forgetAfter) {}

    Seen read(std::string_view accountKey, std::string_view address,
              Clock::time_point now) override;
    void add(std::string_view accountKey, std::string_view address, Clock::time_point now) override;
    void clearAccount(std::string_view accountKey) override;

private:
    using Table = std::unordered_map<std::string, Failures>;
    struct Second {
        long long second = 0;
        std::size_t failures = 0;
    };

    void makeRoom(Table& table, Clock::time_point now);

    std::chrono::seconds forgetAfter_;
    std::mutex mutex_;
    Table byAccount_;
    Table byAddress_;
    std::array<Second, 60> seconds_{};  // failures per second of the last minute, as a ring
};

// The registration buckets of a server on its own, at most 100,000; when full, those untouched
// for an hour (full again by now) are dropped first.
class MemoryRegistrationBuckets final : public RegistrationBuckets {
public:
    std::chrono::seconds update(std::string_view address, const TokenBucket& full,
                                const Take& take) override;

private:
    std::mutex mutex_;
    std::unordered_map<std::string, TokenBucket> buckets_;
};

}  // namespace delivery

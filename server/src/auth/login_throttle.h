#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace delivery {

// Slows down password guessing on one account. After `freeFailures` failed logins in a row,
// each further attempt must wait a delay that doubles with every failure (1 s, 2 s, 4 s, ... up
// to 15 min); an attempt made too early is refused without checking the password. The key is
// the e-mail as typed (ASCII case folded), known account or not, so the answer reveals nothing
// about which addresses exist.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;

    explicit LoginThrottle(int freeFailures = 5);

    // Zero when an attempt may go ahead now, otherwise how long the caller must wait.
    std::chrono::seconds waitBeforeAttempt(std::string_view email, Clock::time_point now);
    void recordFailure(std::string_view email, Clock::time_point now);
    void recordSuccess(std::string_view email);

private:
    struct Failures {
        int count = 0;
        Clock::time_point last;
    };

    std::chrono::seconds delayAfter(int failures) const;
    void forgetOldEntries(Clock::time_point now);

    int freeFailures_;
    std::mutex mutex_;
    std::unordered_map<std::string, Failures> byAccount_;
};

}  // namespace delivery

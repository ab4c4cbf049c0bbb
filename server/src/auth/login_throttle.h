#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage/throttle_counts.h"

namespace delivery {

// Slows down password guessing without letting a guesser lock the owner out. Failed logins are
// counted per (account, client address) and per client address:
//  - after `freePerAccount` failures in a row on one account from one address, each further
//    attempt on that account from that address must wait a delay that doubles with every
//    failure (1 s, 2 s, 4 s, ... up to 15 min);
//  - after `freePerAddress` failures from one address on any accounts, every attempt from that
//    address waits the same way (guessing many accounts from one place);
//  - when more than `globalPerMinute` failures are seen in a minute (guessing from many places),
//    every address that has failed at all waits at least a second per attempt.
// An attempt made too early is refused without checking the password. Failures from one
// address never slow down another address, so the owner logging in from elsewhere is never
// refused. The account key is the e-mail as typed (ASCII case folded), known or not, so the
// answer reveals nothing about which addresses exist. The counts live where `counts` keeps them:
// the database when several servers share one, so that every server sees every failure.
class LoginThrottle {
public:
    using Clock = LoginFailureCounts::Clock;

    struct Settings {
        int freePerAccount = 5;
        int freePerAddress = 100;
        std::size_t globalPerMinute = 600;
    };

    // Counts in memory.
    LoginThrottle() : LoginThrottle(Settings{}) {}
    explicit LoginThrottle(Settings settings);
    LoginThrottle(Settings settings, std::unique_ptr<LoginFailureCounts> counts);

    // Zero when an attempt may go ahead now, otherwise how long the caller must wait.
    std::chrono::seconds waitBeforeAttempt(std::string_view email, std::string_view address,
                                           Clock::time_point now);
    void recordFailure(std::string_view email, std::string_view address, Clock::time_point now);
    // Clears the count of that account from that address (not the address's own count).
    void recordSuccess(std::string_view email, std::string_view address);
    // Attempts told to wait so far.
    std::uint64_t throttled() const { return throttled_.load(std::memory_order_relaxed); }

private:
    std::chrono::seconds delayAfter(int failures, int free) const;

    Settings settings_;
    std::unique_ptr<LoginFailureCounts> counts_;
    std::atomic<std::uint64_t> throttled_{0};
};

}  // namespace delivery

#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string_view>

namespace delivery {

// Where the login throttle keeps its counts of failed logins: in memory for a server on its own,
// or in the database that several servers share, so that spreading guesses over them gains
// nothing. Times are wall-clock times, which every server reads alike.
class LoginFailureCounts {
public:
    using Clock = std::chrono::system_clock;

    struct Failures {
        int count = 0;
        Clock::time_point last{};
    };
    struct Seen {
        Failures account;            // of this account from this address
        Failures address;            // of this address, on any account
        std::size_t lastMinute = 0;  // everywhere, in the last 60 seconds
    };

    virtual ~LoginFailureCounts() = default;
    // `accountKey` names one account from one address.
    virtual Seen read(std::string_view accountKey, std::string_view address,
                      Clock::time_point now) = 0;
    virtual void add(std::string_view accountKey, std::string_view address,
                     Clock::time_point now) = 0;
    virtual void clearAccount(std::string_view accountKey) = 0;
};

// A bucket of registrations for one client address: it holds up to the hourly allowance and
// refills evenly; a registration takes one.
struct TokenBucket {
    using Clock = std::chrono::system_clock;
    double tokens = 0;
    Clock::time_point updated{};
};

// Where the registration limiter keeps its buckets: in memory for a server on its own, or in the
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

}  // namespace delivery

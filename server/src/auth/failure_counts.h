#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace delivery {

// Where LoginThrottle keeps its counts of failed logins: in memory for a server on its own, or
// in the database that several servers share, so that spreading guesses over them gains nothing.
// Times are wall-clock times, which every server reads alike.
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

// The counts of a server on its own. The tables are bounded: when one is full, the entries whose
// last failure is older than `forgetAfter` are dropped, and all of them if that is not enough.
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

}  // namespace delivery

#include "auth/login_throttle.h"

#include <algorithm>

#include "text/ascii_case.h"

namespace delivery {

namespace {

constexpr std::chrono::seconds kMaxDelay{15 * 60};
// Bounds the memory an attacker can fill with made-up addresses and accounts.
constexpr size_t kMaxTracked = 100'000;

std::string accountKey(std::string_view email, std::string_view address) {
    std::string key = text::asciiLower(email);
    key += '\n';  // never part of an address or a valid e-mail
    key += address;
    return key;
}

}  // namespace

LoginThrottle::LoginThrottle(Settings settings) : settings_(settings) {}

std::chrono::seconds LoginThrottle::delayAfter(int failures, int free) const {
    if (failures < free) return std::chrono::seconds{0};
    const int doublings = std::min(failures - free, 10);
    return std::min(std::chrono::seconds{1LL << doublings}, kMaxDelay);
}

std::chrono::seconds LoginThrottle::remaining(Clock::time_point allowedAt, Clock::time_point now) {
    if (now >= allowedAt) return std::chrono::seconds{0};
    return std::chrono::ceil<std::chrono::seconds>(allowedAt - now);
}

bool LoginThrottle::underGlobalPressure(Clock::time_point now) {
    while (!recentFailures_.empty() && now - recentFailures_.front() > std::chrono::minutes(1)) {
        recentFailures_.pop_front();
    }
    return recentFailures_.size() > settings_.globalPerMinute;
}

std::chrono::seconds LoginThrottle::waitBeforeAttempt(std::string_view email,
                                                      std::string_view address,
                                                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    std::chrono::seconds wait{0};
    if (const auto found = byAccountAndAddress_.find(accountKey(email, address));
        found != byAccountAndAddress_.end()) {
        const auto& f = found->second;
        wait =
            std::max(wait, remaining(f.last + delayAfter(f.count, settings_.freePerAccount), now));
    }
    if (const auto found = byAddress_.find(std::string(address)); found != byAddress_.end()) {
        const auto& f = found->second;
        wait =
            std::max(wait, remaining(f.last + delayAfter(f.count, settings_.freePerAddress), now));
        if (underGlobalPressure(now)) {
            wait = std::max(wait, remaining(f.last + std::chrono::seconds(1), now));
        }
    }
    return wait;
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view address,
                                  Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (byAccountAndAddress_.size() >= kMaxTracked) {
        forgetOldEntries(byAccountAndAddress_, settings_.freePerAccount, now);
    }
    if (byAddress_.size() >= kMaxTracked)
        forgetOldEntries(byAddress_, settings_.freePerAddress, now);
    for (Failures* failures :
         {&byAccountAndAddress_[accountKey(email, address)], &byAddress_[std::string(address)]}) {
        ++failures->count;
        failures->last = now;
    }
    underGlobalPressure(now);  // drops what is older than a minute
    if (recentFailures_.size() <= settings_.globalPerMinute) recentFailures_.push_back(now);
}

void LoginThrottle::recordSuccess(std::string_view email, std::string_view address) {
    std::lock_guard lock(mutex_);
    byAccountAndAddress_.erase(accountKey(email, address));
}

void LoginThrottle::forgetOldEntries(Table& table, int free, Clock::time_point now) {
    // An entry whose delay has run out is worth little; dropping it only resets that count.
    std::erase_if(table, [&](const auto& entry) {
        return now >= entry.second.last + delayAfter(entry.second.count, free) + kMaxDelay;
    });
    if (table.size() >= kMaxTracked) table.clear();
}

}  // namespace delivery

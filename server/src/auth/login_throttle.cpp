#include "auth/login_throttle.h"

#include <algorithm>

namespace delivery {

namespace {

constexpr std::chrono::seconds kMaxDelay{15 * 60};
// Bounds the memory an attacker can fill with made-up addresses.
constexpr size_t kMaxTrackedAccounts = 100'000;

std::string accountKey(std::string_view email) {
    std::string key(email);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return key;
}

}  // namespace

LoginThrottle::LoginThrottle(int freeFailures) : freeFailures_(freeFailures) {}

std::chrono::seconds LoginThrottle::delayAfter(int failures) const {
    if (failures < freeFailures_) return std::chrono::seconds{0};
    const int doublings = std::min(failures - freeFailures_, 10);
    return std::min(std::chrono::seconds{1LL << doublings}, kMaxDelay);
}

std::chrono::seconds LoginThrottle::waitBeforeAttempt(std::string_view email,
                                                      Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto found = byAccount_.find(accountKey(email));
    if (found == byAccount_.end()) return std::chrono::seconds{0};
    const auto allowedAt = found->second.last + delayAfter(found->second.count);
    if (now >= allowedAt) return std::chrono::seconds{0};
    return std::chrono::ceil<std::chrono::seconds>(allowedAt - now);
}

void LoginThrottle::recordFailure(std::string_view email, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (byAccount_.size() >= kMaxTrackedAccounts) forgetOldEntries(now);
    auto& failures = byAccount_[accountKey(email)];
    ++failures.count;
    failures.last = now;
}

void LoginThrottle::recordSuccess(std::string_view email) {
    std::lock_guard lock(mutex_);
    byAccount_.erase(accountKey(email));
}

void LoginThrottle::forgetOldEntries(Clock::time_point now) {
    // An entry whose delay has run out is worth little; dropping it only resets that count.
    std::erase_if(byAccount_, [&](const auto& entry) {
        return now >= entry.second.last + delayAfter(entry.second.count) + kMaxDelay;
    });
    if (byAccount_.size() >= kMaxTrackedAccounts) byAccount_.clear();
}

}  // namespace delivery

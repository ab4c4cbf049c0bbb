/*
 * Turns stored failure counts into a wait for the next login attempt. waitBeforeAttempt() only
 * reads the counts; they change when the caller reports the outcome through recordFailure() or
 * recordSuccess(), so each checked password needs one of those calls. The longest of the waits
 * that apply wins, they are not added up.
 */
#include "auth/login_throttle.h"

#include <algorithm>

#include "storage/memory_throttle_counts.h"
#include "text/ascii_case.h"

namespace delivery {

namespace {

constexpr std::chrono::seconds kMaxDelay{15 * 60};

std::string accountKey(std::string_view email, std::string_view address) {
    std::string key = text::asciiLower(email);
    key += '\n';  // never part of an address or a valid e-mail
    key += address;
    return key;
}

// What is left of a delay that began at `since`. Never more than the delay itself, so a clock
// set back cannot stretch a wait.
std::chrono::seconds remaining(LoginThrottle::Clock::time_point since, std::chrono::seconds delay,
                               LoginThrottle::Clock::time_point now) {
    const auto left = since + delay - now;
    if (left <= LoginThrottle::Clock::duration::zero()) return std::chrono::seconds{0};
    // Rounded up, because zero means "go ahead": 0.2 s left is reported as 1 s.
    return std::min(delay, std::chrono::ceil<std::chrono::seconds>(left));
}

}  // namespace

// Entries are kept for twice the longest delay, so one dropped for its age has no wait left to
// enforce.
LoginThrottle::LoginThrottle(Settings settings)
    : LoginThrottle(settings, std::make_unique<MemoryLoginFailureCounts>(2 * kMaxDelay)) {}

LoginThrottle::LoginThrottle(Settings settings, std::unique_ptr<LoginFailureCounts> counts)
    : settings_(settings), counts_(std::move(counts)) {}

std::chrono::seconds LoginThrottle::delayAfter(int failures, int free) const {
    if (failures < free) return std::chrono::seconds{0};
    // The cap keeps the shift small however high the count goes. With 5 free, failure 5 gives 1 s,
    // failure 8 gives 8 s, and failure 15 gives 1024 s, cut to 900 s.
    const int doublings = std::min(failures - free, 10);
    return std::min(std::chrono::seconds{1LL << doublings}, kMaxDelay);
}

std::chrono::seconds LoginThrottle::waitBeforeAttempt(std::string_view email,
                                                      std::string_view address,
                                                      Clock::time_point now) {
    const auto seen = counts_->read(accountKey(email, address), address, now);
    std::chrono::seconds wait{0};
    if (seen.account.count > 0) {
        wait = std::max(wait,
                        remaining(seen.account.last,
                                  delayAfter(seen.account.count, settings_.freePerAccount), now));
    }
    if (seen.address.count > 0) {
        wait = std::max(wait,
                        remaining(seen.address.last,
                                  delayAfter(seen.address.count, settings_.freePerAddress), now));
        // Inside the address check on purpose: an address without failures is not slowed by a
        // flood from elsewhere.
        if (seen.lastMinute > settings_.globalPerMinute) {
            wait = std::max(wait, remaining(seen.address.last, std::chrono::seconds(1), now));
        }
    }
    if (wait.count() > 0) throttled_.fetch_add(1, std::memory_order_relaxed);
    return wait;
}

void LoginThrottle::recordFailure(std::string_view email, std::string_view address,
                                  Clock::time_point now) {
    counts_->add(accountKey(email, address), address, now);
}

void LoginThrottle::recordSuccess(std::string_view email, std::string_view address) {
    counts_->clearAccount(accountKey(email, address));
}

}  // namespace delivery

/*
 * Keeps one token bucket per address, where a registration costs one token. The refill and the
 * taking happen in a single callback given to the bucket store, whose result is the wait.
 */
#include "auth/registration_limiter.h"

#include <algorithm>
#include <cmath>

#include "storage/memory_throttle_counts.h"

namespace delivery {

RegistrationLimiter::RegistrationLimiter(unsigned perHour)
    : RegistrationLimiter(perHour, std::make_unique<MemoryRegistrationBuckets>()) {}

RegistrationLimiter::RegistrationLimiter(unsigned perHour,
                                         std::unique_ptr<RegistrationBuckets> buckets)
    : perHour_(perHour), buckets_(std::move(buckets)) {}

std::chrono::seconds RegistrationLimiter::tryTake(std::string_view address, Clock::time_point now) {
    if (perHour_ == 0) return std::chrono::seconds{0};
    const double perSecond = perHour_ / 3600.0;
    // The bucket passed in is full, so it allows a burst of `perHour` registrations.
    const auto wait =
        buckets_->update(address, TokenBucket{double(perHour_), now}, [&](TokenBucket& bucket) {
            // A clock set back refills nothing.
            const double elapsed =
                std::max(0.0, std::chrono::duration<double>(now - bucket.updated).count());
            bucket.tokens = std::min<double>(perHour_, bucket.tokens + elapsed * perSecond);
            // Updated on a refusal too, so the fraction refilled so far is kept and not counted
            // twice.
            bucket.updated = now;
            if (bucket.tokens >= 1.0) {
                bucket.tokens -= 1.0;
                return std::chrono::seconds{0};
            }
            // Time until the missing part has refilled, rounded up: at 1800 an hour (0.5 a second)
            // with 0.25 tokens, 0.75 / 0.5 = 1.5, so 2 s.
            return std::chrono::seconds{
                static_cast<long long>(std::ceil((1.0 - bucket.tokens) / perSecond))};
        });
    if (wait.count() > 0) refused_.fetch_add(1, std::memory_order_relaxed);
    return wait;
}

}  // namespace delivery

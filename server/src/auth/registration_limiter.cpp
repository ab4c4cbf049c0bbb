#include "auth/registration_limiter.h"

#include <algorithm>
#include <cmath>

namespace delivery {

namespace {
constexpr size_t kMaxTracked = 100'000;
}

std::chrono::seconds RegistrationLimiter::tryTake(std::string_view address, Clock::time_point now) {
    if (perHour_ == 0) return std::chrono::seconds{0};
    const double perSecond = perHour_ / 3600.0;
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxTracked) {
        // A full bucket carries no information: forget those first.
        std::erase_if(buckets_, [&](const auto& entry) {
            const double seconds =
                std::chrono::duration<double>(now - entry.second.updated).count();
            return entry.second.tokens + seconds * perSecond >= perHour_;
        });
        if (buckets_.size() >= kMaxTracked) buckets_.clear();
    }
    auto [found, created] =
        buckets_.try_emplace(std::string(address), Bucket{double(perHour_), now});
    Bucket& bucket = found->second;
    const double elapsed = std::chrono::duration<double>(now - bucket.updated).count();
    bucket.tokens = std::min<double>(perHour_, bucket.tokens + elapsed * perSecond);
    bucket.updated = now;
    if (bucket.tokens >= 1.0) {
        bucket.tokens -= 1.0;
        return std::chrono::seconds{0};
    }
    return std::chrono::seconds{
        static_cast<long long>(std::ceil((1.0 - bucket.tokens) / perSecond))};
}

}  // namespace delivery

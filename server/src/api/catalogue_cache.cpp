#include "api/catalogue_cache.h"

namespace delivery {

std::shared_ptr<const std::string> CatalogueCache::get(const Builder& build) {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (reply_) return reply_;
        generation = generation_;
    }
    // Built outside the lock: a slow build must not hold up readers of a fresh reply.
    auto reply = std::make_shared<const std::string>(build());
    std::lock_guard lock(mutex_);
    if (generation == generation_ && !reply_) reply_ = reply;
    return reply;
}

void CatalogueCache::invalidate() {
    std::lock_guard lock(mutex_);
    ++generation_;
    reply_.reset();
}

}  // namespace delivery

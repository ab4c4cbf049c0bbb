#include "api/catalogue_cache.h"

namespace delivery {

std::shared_ptr<const std::string> CatalogueCache::get(std::int64_t revision,
                                                       const Builder& build) {
    {
        std::lock_guard lock(mutex_);
        if (reply_ && revision_ == revision) return reply_;
    }
    // Built outside the lock: a slow build must not hold up readers of a fresh reply.
    auto reply = std::make_shared<const std::string>(build());
    std::lock_guard lock(mutex_);
    if (!reply_ || revision >= revision_) {
        reply_ = reply;
        revision_ = revision;
    }
    return reply;
}

}  // namespace delivery

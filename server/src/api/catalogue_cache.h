#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace delivery {

// Keeps the serialised reply of the whole catalogue (all provinces with all their towns, a few
// hundred kilobytes), which only changes when a province is renamed. A reply built while a
// rename happens is not kept, so the cache never outlives the data it was built from.
class CatalogueCache {
public:
    using Builder = std::function<std::string()>;

    std::shared_ptr<const std::string> get(const Builder& build);
    void invalidate();

private:
    std::mutex mutex_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const std::string> reply_;
};

}  // namespace delivery

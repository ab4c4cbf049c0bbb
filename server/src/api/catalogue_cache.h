#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace delivery {

// Keeps the serialised reply of the whole catalogue (all provinces with all their towns, a few
// hundred kilobytes), which only changes when a province is renamed. The reply is kept with the
// catalogue revision it was built at; the caller reads the current revision from the store on
// every request, so a rename made through any server sharing the database is seen at once.
class CatalogueCache {
public:
    using Builder = std::function<std::string()>;

    // The reply for `revision`, built anew when the kept one is of another revision. A reply
    // built while a rename happens may already show it; it is kept under the older revision
    // and so replaced on the next request.
    std::shared_ptr<const std::string> get(std::int64_t revision, const Builder& build);

private:
    std::mutex mutex_;
    std::int64_t revision_ = 0;
    std::shared_ptr<const std::string> reply_;
};

}  // namespace delivery

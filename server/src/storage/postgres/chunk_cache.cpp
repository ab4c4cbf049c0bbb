/*
 * Keeps recently read chunks within a byte budget, using a list ordered by use and a map from key
 * to list position. Both change together under the mutex.
 */
#include "storage/postgres/chunk_cache.h"

namespace delivery::postgres {

std::shared_ptr<const std::string> ChunkCache::find(std::int64_t fileId, std::int64_t seq) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find({fileId, seq});
    if (found == index_.end()) return nullptr;
    hits_.fetch_add(1, std::memory_order_relaxed);
    // Splicing relinks the node without copying, so the iterator stored in the index stays valid.
    recent_.splice(recent_.begin(), recent_, found->second);
    return found->second->second;
}

void ChunkCache::keep(std::int64_t fileId, std::int64_t seq,
                      std::shared_ptr<const std::string> chunk) {
    if (chunk->size() > maxBytes_) return;
    std::lock_guard lock(mutex_);
    if (index_.contains({fileId, seq})) return;
    bytes_ += chunk->size();
    recent_.emplace_front(Key{fileId, seq}, std::move(chunk));
    index_.emplace(Key{fileId, seq}, recent_.begin());
    while (bytes_ > maxBytes_) {
        const Entry& oldest = recent_.back();
        bytes_ -= oldest.second->size();
        // The index entry goes first, because `oldest` refers into the node that pop_back()
        // destroys.
        index_.erase(oldest.first);
        recent_.pop_back();
    }
}

}  // namespace delivery::postgres

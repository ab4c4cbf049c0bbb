#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace delivery::postgres {

// The chunks of pictures read lately, up to `maxBytes` in all, the least recently used dropped
// first. A file's chunks never change once written (a new upload is a new file), so a kept
// chunk is always right; the lookup of the name is never kept, so a deletion or replacement is
// seen at once. It stands where the kernel's page cache stands for pictures in a folder.
class ChunkCache {
public:
    explicit ChunkCache(std::size_t maxBytes) : maxBytes_(maxBytes) {}

    std::shared_ptr<const std::string> find(std::int64_t fileId, std::int64_t seq);
    void keep(std::int64_t fileId, std::int64_t seq, std::shared_ptr<const std::string> chunk);
    // A piece read from the database because it was not kept.
    void missed() { misses_.fetch_add(1, std::memory_order_relaxed); }

    std::uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }
    std::uint64_t misses() const { return misses_.load(std::memory_order_relaxed); }

private:
    struct Key {
        std::int64_t fileId;
        std::int64_t seq;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::int64_t>()(key.fileId * 1'000'003 + key.seq);
        }
    };
    using Entry = std::pair<Key, std::shared_ptr<const std::string>>;

    std::size_t maxBytes_;
    std::mutex mutex_;
    std::list<Entry> recent_;  // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash> index_;
    std::size_t bytes_ = 0;
    std::atomic<std::uint64_t> hits_{0};
    std::atomic<std::uint64_t> misses_{0};
};

}  // namespace delivery::postgres

#pragma once

#include <chrono>
#include <cstdint>
#include <memory>

#include "storage/image_store.h"
#include "storage/postgres/chunk_cache.h"
#include "storage/postgres/pg_pool.h"
#include "storage/storage_queue.h"
#include "util/clock.h"

namespace delivery::postgres {

// How long bytes that no name shows any more stay in the database.
struct ImageRetention {
    // A replaced or deleted image: a download under way goes on reading the content it began
    // with, as from a file that was unlinked while open. Only the last version replaced under a
    // name is kept.
    std::chrono::milliseconds released{std::chrono::minutes(5)};
    // Those bytes, all names together, at most: past it the oldest go at the next sweep.
    std::uint64_t maxReleasedBytes = 256ULL * 1024 * 1024;
    // An upload neither finished nor dropped (its server stopped dead): long past any upload's
    // time limits.
    std::chrono::milliseconds unfinished{std::chrono::hours(24)};
};

// Chunks kept in memory by each server (ChunkCache).
inline constexpr std::size_t kImageChunkCacheBytes = 32 * 1024 * 1024;

// Where a download's chunks that are not in memory are read: on the storage queue, each within
// `timeout` of being asked for. Without a queue they are read on the caller's thread.
struct ChunkReading {
    StorageQueue* queue = nullptr;
    std::chrono::milliseconds timeout{10'000};
};

// The images in the PostgreSQL database, shared by every server on it: the list, uploads and
// deletions are the same from each. An upload streams in as chunks of kChunkBytes, each its own
// short statement, so a slow client never holds a connection of the pool; the name is pointed at
// the complete file in one statement at commit. Downloads read one chunk at a time, through a
// cache of the chunks read lately: a picture asked for again costs one lookup of its name. A
// chunk found in the cache is given at once; one that must be read goes to the storage queue.
class PgImageStore final : public ImageStore {
public:
    static constexpr std::size_t kChunkBytes = 128 * 1024;

    explicit PgImageStore(std::shared_ptr<ConnectionPool> pool, ImageRetention retention = {},
                          std::size_t cacheBytes = kImageChunkCacheBytes,
                          ChunkReading reading = {});

    std::vector<std::string> names() override;
    bool remove(std::string_view name) override;
    std::vector<std::string> removeAndList(std::string_view name) override;
    std::unique_ptr<ImageWriter> createWriter(std::string_view name) override;
    std::optional<OpenedImage> open(std::string_view name) override;
    bool opensInPlace() const override { return false; }
    // Each writer removes its own chunks when dropped; sweep() removes those of a server that
    // stopped dead.
    void removeUnfinished() override {}
    std::optional<CacheCounts> cacheCounts() const override;

    // Removes the bytes that no name shows any more and that are older than the retention
    // allows, as of `now`, then the oldest of them beyond its cap on bytes. Safe to run from
    // several servers at once.
    void sweep(EpochMs now);

private:
    std::shared_ptr<ConnectionPool> pool_;
    ImageRetention retention_;
    std::shared_ptr<ChunkCache> cache_;
    ChunkReading reading_;
};

}  // namespace delivery::postgres

#include "storage/postgres/pg_image_store.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "util/clock.h"

namespace delivery::postgres {

namespace {

constexpr std::size_t kChunkBytes = PgImageStore::kChunkBytes;

// Points the name at a complete file, replacing what it pointed at; part of the statements that
// complete a file, so that both happen together. The file the name showed until now stays
// readable for a while (a download under way goes on), marked with the name it was replaced
// under; any older one replaced under that name goes at once, so repeated uploads of one name
// keep at most one replaced version. ($1: the name, $3: now.)
constexpr const char* kNameTheFile =
    "previous AS (SELECT file_id FROM images WHERE name = $1), "
    "named AS (INSERT INTO images (name, file_id, stored_at) SELECT $1, id, $3 FROM file "
    "          ON CONFLICT (name) DO UPDATE "
    "          SET file_id = EXCLUDED.file_id, stored_at = EXCLUDED.stored_at), "
    "released AS (UPDATE image_files SET released_at = $3, superseded_name = $1 "
    "             WHERE id IN (SELECT file_id FROM previous) AND EXISTS (SELECT 1 FROM file)), "
    "older AS (DELETE FROM image_files f WHERE f.superseded_name = $1 "
    "          AND EXISTS (SELECT 1 FROM previous) AND EXISTS (SELECT 1 FROM file) "
    "          AND f.id NOT IN (SELECT file_id FROM previous) "
    "          AND NOT EXISTS (SELECT 1 FROM images i WHERE i.file_id = f.id)) "
    "SELECT id FROM file";

// Takes a name away, keeping its file for a while as a replacement does (and dropping any older
// file replaced under that name). ($1: the name, $2: now.)
constexpr const char* kUnnameTheFile =
    "WITH gone AS (DELETE FROM images WHERE name = $1 RETURNING name, file_id), "
    "released AS (UPDATE image_files SET released_at = $2, superseded_name = $1 "
    "             WHERE id IN (SELECT file_id FROM gone)), "
    "older AS (DELETE FROM image_files f WHERE f.superseded_name = $1 "
    "          AND EXISTS (SELECT 1 FROM gone) AND f.id NOT IN (SELECT file_id FROM gone) "
    "          AND NOT EXISTS (SELECT 1 FROM images i WHERE i.file_id = f.id)) ";

// One upload: the bytes are gathered into chunks, each stored by a statement of its own as soon
// as it is full, into a file row that no name points at yet.
class PgImageWriter final : public ImageWriter {
public:
    PgImageWriter(std::shared_ptr<ConnectionPool> pool, std::string name)
        : pool_(std::move(pool)), name_(std::move(name)) {
        chunk_.reserve(kChunkBytes);
    }
    ~PgImageWriter() override { discard(); }

    bool write(const char* data, size_t size) override {
        try {
            while (size > 0) {
                const size_t taken = std::min(size, kChunkBytes - chunk_.size());
                chunk_.append(data, taken);
                data += taken;
                size -= taken;
                if (chunk_.size() == kChunkBytes) storeChunk();
            }
            return true;
        } catch (const PgError&) {
            return false;
        }
    }

    bool commit() override {
        try {
            const std::uint64_t size = stored_ + chunk_.size();
            auto connection = pool_->acquire();
            if (!fileId_) {
                // Within one chunk: the file, its chunk and the name in one statement.
                const auto created = connection->exec(
                    std::string("WITH file AS (INSERT INTO image_files (complete, size, "
                                "written_at) VALUES (true, $2, $3) RETURNING id), "
                                "chunk AS (INSERT INTO image_chunks (file_id, seq, data) "
                                "          SELECT id, 0, $4 FROM file), ") +
                        kNameTheFile,
                    PgParams()
                        .text(name_)
                        .integer(static_cast<std::int64_t>(size))
                        .integer(epochMsNow())
                        .bytes(chunk_));
                committed_ = created.rows() == 1;
                return committed_;
            }
            if (!chunk_.empty()) storeChunk(*connection);
            const auto completed = connection->exec(
                std::string("WITH file AS (UPDATE image_files SET complete = true, size = $2, "
                            "written_at = $3 WHERE id = $4 AND NOT complete RETURNING id), ") +
                    kNameTheFile,
                PgParams()
                    .text(name_)
                    .integer(static_cast<std::int64_t>(size))
                    .integer(epochMsNow())
                    .integer(*fileId_));
            committed_ = completed.rows() == 1;
            return committed_;
        } catch (const PgError&) {
            return false;
        }
    }

private:
    void storeChunk() {
        auto connection = pool_->acquire();
        storeChunk(*connection);
    }

    void storeChunk(PgConnection& connection) {
        const EpochMs now = epochMsNow();
        if (!fileId_) {
            fileId_ = connection
                          .exec("INSERT INTO image_files (written_at) VALUES ($1) RETURNING id",
                                PgParams().integer(now))
                          .integer(0, 0);
        }
        // Each chunk also marks the file as still being written, so the sweep leaves it alone.
        const auto inserted = connection.exec(
            "WITH file AS (UPDATE image_files SET written_at = $4 "
            "              WHERE id = $1 AND NOT complete RETURNING id) "
            "INSERT INTO image_chunks (file_id, seq, data) SELECT id, $2::int4, $3 FROM file",
            PgParams().integer(*fileId_).integer(nextSeq_).bytes(chunk_).integer(now));
        if (inserted.affectedRows() != 1) {
            throw PgError({}, "postgresql: the unfinished upload was swept");
        }
        ++nextSeq_;
        stored_ += chunk_.size();
        chunk_.clear();
    }

    // Chunks of a file that no name points at are of no use to anyone.
    void discard() {
        if (committed_ || !fileId_) return;
        try {
            auto connection = pool_->acquire();
            connection->exec("DELETE FROM image_files WHERE id = $1 AND NOT complete",
                             PgParams().integer(*fileId_));
        } catch (const std::exception&) {
            // The database is out of reach: the sweep removes the file later.
        }
    }

    std::shared_ptr<ConnectionPool> pool_;
    std::string name_;
    std::string chunk_;
    std::optional<std::int64_t> fileId_;
    std::int64_t nextSeq_ = 0;
    std::uint64_t stored_ = 0;
    bool committed_ = false;
};

// The content of one complete file, read a chunk at a time (kept for the next reader) or, for a
// range in a chunk nobody read lately, only what the range needs of it. A file's chunks never
// change; a replaced file stays readable for the retention time. A chunk in the cache is given
// at once; one that must be read from the database is read on the storage queue.
class ChunkSource final : public ByteSource, public std::enable_shared_from_this<ChunkSource> {
public:
    ChunkSource(std::shared_ptr<ConnectionPool> pool, std::shared_ptr<ChunkCache> cache,
                ChunkReading reading, std::int64_t fileId, std::uint64_t size)
        : pool_(std::move(pool)),
          cache_(std::move(cache)),
          reading_(reading),
          fileId_(fileId),
          size_(size) {}

    void read(std::uint64_t offset, std::uint64_t maxBytes, Done done) override {
        if (offset >= size_) {
            return done(
                {}, std::make_exception_ptr(PgError({}, "postgresql: read past the image's end")));
        }
        const Piece piece = pieceAt(offset, maxBytes);
        if (auto chunk = cache_->find(fileId_, piece.seq)) {
            return deliver(done, [&] { return slice(*chunk, piece.within, piece.wanted); });
        }
        if (!reading_.queue) return deliver(done, [&] { return readStored(piece); });
        // Answered once: a read cut off at its deadline is answered by the queue, and what it
        // finds later is dropped.
        auto answered = std::make_shared<std::atomic<bool>>(false);
        auto once = [done, answered](std::string bytes, std::exception_ptr error) {
            if (!answered->exchange(true)) done(std::move(bytes), error);
        };
        reading_.queue->submit(
            {"image.chunk", Access::Read}, StorageClock::now() + reading_.timeout,
            [self = shared_from_this(), piece, once] { once(self->readStored(piece), nullptr); },
            [once](std::exception_ptr error) { once({}, error); });
    }

private:
    struct Piece {
        std::int64_t seq;
        std::uint64_t chunkLength;
        std::uint64_t within;  // where the piece starts in its chunk
        std::uint64_t wanted;
    };

    Piece pieceAt(std::uint64_t offset, std::uint64_t maxBytes) const {
        const std::uint64_t chunkStart = offset - offset % kChunkBytes;
        const std::uint64_t chunkLength = std::min<std::uint64_t>(kChunkBytes, size_ - chunkStart);
        const std::uint64_t within = offset - chunkStart;
        return {static_cast<std::int64_t>(chunkStart / kChunkBytes), chunkLength, within,
                std::min(maxBytes, chunkLength - within)};
    }

    template <typename Read>
    static void deliver(const Done& done, const Read& read) {
        std::string bytes;
        try {
            bytes = read();
        } catch (...) {
            return done({}, std::current_exception());
        }
        done(std::move(bytes), nullptr);
    }

    std::string readStored(const Piece& piece) {
        // Another reader may have fetched the chunk meanwhile.
        if (auto chunk = cache_->find(fileId_, piece.seq)) {
            return slice(*chunk, piece.within, piece.wanted);
        }
        cache_->missed();
        if (piece.within + piece.wanted < piece.chunkLength) {
            return fetch(piece.seq, piece.within, piece.wanted);
        }
        // Read to the chunk's end: the whole chunk, kept for the next reader.
        auto chunk = std::make_shared<const std::string>(fetch(piece.seq, 0, piece.chunkLength));
        if (chunk->size() != piece.chunkLength) {
            throw PgError({}, "postgresql: a chunk of the image is cut");
        }
        cache_->keep(fileId_, piece.seq, chunk);
        return slice(*chunk, piece.within, piece.wanted);
    }

    static std::string slice(const std::string& chunk, std::uint64_t from, std::uint64_t length) {
        if (from >= chunk.size()) throw PgError({}, "postgresql: the image is shorter than told");
        return chunk.substr(from, length);
    }

    std::string fetch(std::int64_t seq, std::uint64_t from, std::uint64_t length) {
        auto connection = pool_->acquire();
        const auto select = connection->exec(
            "SELECT substring(data FROM $3::int4 FOR $4::int4) FROM image_chunks "
            "WHERE file_id = $1 AND seq = $2::int4",
            PgParams()
                .integer(fileId_)
                .integer(seq)
                .integer(static_cast<std::int64_t>(from + 1))
                .integer(static_cast<std::int64_t>(length)),
            ResultFormat::Binary);
        if (select.rows() == 0) throw PgError({}, "postgresql: the image's bytes are gone");
        return select.bytes(0, 0);
    }

    std::shared_ptr<ConnectionPool> pool_;
    std::shared_ptr<ChunkCache> cache_;
    ChunkReading reading_;
    std::int64_t fileId_;
    std::uint64_t size_;
};

}  // namespace

PgImageStore::PgImageStore(std::shared_ptr<ConnectionPool> pool, ImageRetention retention,
                           std::size_t cacheBytes, ChunkReading reading)
    : pool_(std::move(pool)),
      retention_(retention),
      cache_(std::make_shared<ChunkCache>(cacheBytes)),
      reading_(reading) {}

std::vector<std::string> PgImageStore::names() {
    auto connection = pool_->acquire();
    const auto select = connection->exec("SELECT name FROM images ORDER BY name");
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) result.push_back(select.text(row, 0));
    return result;
}

bool PgImageStore::remove(std::string_view name) {
    auto connection = pool_->acquire();
    return connection
               ->exec(std::string(kUnnameTheFile) + "SELECT count(*) FROM gone",
                      PgParams().text(name).integer(epochMsNow()))
               .integer(0, 0) == 1;
}

std::vector<std::string> PgImageStore::removeAndList(std::string_view name) {
    auto connection = pool_->acquire();
    // One statement: the list is read from the state before the deletion (which a statement's
    // own changes leave its reads), less the name deleted.
    const auto select = connection->exec(
        std::string(kUnnameTheFile) +
            "SELECT name FROM images WHERE name NOT IN (SELECT name FROM gone) ORDER BY name",
        PgParams().text(name).integer(epochMsNow()));
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) result.push_back(select.text(row, 0));
    return result;
}

std::unique_ptr<ImageWriter> PgImageStore::createWriter(std::string_view name) {
    return std::make_unique<PgImageWriter>(pool_, std::string(name));
}

std::optional<OpenedImage> PgImageStore::open(std::string_view name) {
    auto connection = pool_->acquire();
    const auto select = connection->exec(
        "SELECT f.id, f.size, i.stored_at FROM images i JOIN image_files f ON f.id = i.file_id "
        "WHERE i.name = $1",
        PgParams().text(name));
    if (select.rows() == 0) return std::nullopt;
    const std::int64_t fileId = select.integer(0, 0);
    OpenedImage image;
    image.size = static_cast<std::uint64_t>(select.integer(0, 1));
    image.modifiedNs = static_cast<std::uint64_t>(select.integer(0, 2)) * 1'000'000ULL;
    // A new upload is a new file: the tag changes with the content.
    char tag[64];
    std::snprintf(tag, sizeof tag, "\"f%llx-%llx\"", static_cast<unsigned long long>(fileId),
                  static_cast<unsigned long long>(image.size));
    image.entityTag = tag;
    image.source = std::make_shared<ChunkSource>(pool_, cache_, reading_, fileId, image.size);
    return image;
}

std::optional<ImageStore::CacheCounts> PgImageStore::cacheCounts() const {
    return CacheCounts{cache_->hits(), cache_->misses()};
}

void PgImageStore::sweep(EpochMs now) {
    auto connection = pool_->acquire();
    // A complete file is named in the statement that completes it, and a name is only ever
    // pointed at a new file; so a complete file found without a name stays without one.
    connection->exec(
        "UPDATE image_files f SET released_at = $1 "
        "WHERE complete AND released_at IS NULL "
        "AND NOT EXISTS (SELECT 1 FROM images i WHERE i.file_id = f.id)",
        PgParams().integer(now));
    connection->exec(
        "DELETE FROM image_files f WHERE released_at < $1 "
        "AND NOT EXISTS (SELECT 1 FROM images i WHERE i.file_id = f.id)",
        PgParams().integer(now - retention_.released.count()));
    // Beyond the cap, the bytes released longest ago go first, whatever their age.
    connection->exec(
        "DELETE FROM image_files WHERE id IN ("
        "  SELECT id FROM ("
        "    SELECT f.id, sum(f.size) OVER (ORDER BY f.released_at DESC, f.id DESC) AS kept"
        "    FROM image_files f WHERE f.released_at IS NOT NULL"
        "    AND NOT EXISTS (SELECT 1 FROM images i WHERE i.file_id = f.id)) AS released"
        "  WHERE kept > $1)",
        PgParams().integer(static_cast<std::int64_t>(retention_.maxReleasedBytes)));
    connection->exec("DELETE FROM image_files WHERE NOT complete AND written_at < $1",
                     PgParams().integer(now - retention_.unfinished.count()));
}

}  // namespace delivery::postgres

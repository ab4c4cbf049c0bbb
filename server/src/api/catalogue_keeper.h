#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

#include "api/catalogue_replies.h"
#include "storage/catalogue.h"
#include "storage/storage_queue.h"

namespace delivery {

// The catalogue as the routes serve it: replies built in memory, so that "/getstates" and
// "/municipios" never wait on the database. A rename made through this server is applied to
// them before its reply; a rename made through another server sharing the database is applied
// when it is announced (CatalogueChanges). When an announcement does not follow the kept
// revision (one was missed, or two crossed), the whole catalogue is read again on the storage
// queue; until then the kept replies are served.
class CatalogueKeeper final : public CatalogueChanges {
public:
    CatalogueKeeper(CatalogueStore& store, StorageQueue& queue, std::chrono::milliseconds timeout);

    // Reads the whole catalogue on the calling thread (at start, before any request).
    void load();
    std::shared_ptr<const CatalogueReplies> current() const;
    // current(), for a reply answered from it: counted, so that the metrics show how much
    // the kept replies spare the database.
    std::shared_ptr<const CatalogueReplies> serve() const {
        served_.fetch_add(1, std::memory_order_relaxed);
        return current();
    }
    std::uint64_t served() const { return served_.load(std::memory_order_relaxed); }

    // A rename committed through any server, this one included.
    void renamed(const ProvinceRename& rename) override;
    // The revision the database holds, read when the announcements (re)start.
    void revisionIs(std::int64_t revision) override;

private:
    void reloadLater();
    void install(std::shared_ptr<const CatalogueReplies> replies);

    CatalogueStore& store_;
    StorageQueue& queue_;
    std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;
    std::shared_ptr<const CatalogueReplies> replies_;
    bool reloading_ = false;
    mutable std::atomic<std::uint64_t> served_{0};
};

}  // namespace delivery

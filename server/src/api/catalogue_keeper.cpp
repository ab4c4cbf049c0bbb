/*
 * Holds one immutable set of replies behind a mutex and swaps the shared pointer when a newer set
 * is ready, so a request keeps the set it took even after a swap. An announced rename is built
 * onto the kept set when possible; otherwise one full read goes to the storage queue.
 */
#include "api/catalogue_keeper.h"

#include <iostream>

#include "util/exception_text.h"

namespace delivery {

CatalogueKeeper::CatalogueKeeper(CatalogueStore& store, StorageQueue& queue,
                                 std::chrono::milliseconds timeout)
    : store_(store), queue_(queue), timeout_(timeout) {}

void CatalogueKeeper::load() {
    install(std::make_shared<const CatalogueReplies>(store_.catalogue()));
}

std::shared_ptr<const CatalogueReplies> CatalogueKeeper::current() const {
    std::lock_guard lock(mutex_);
    return replies_;
}

void CatalogueKeeper::renamed(const ProvinceRename& rename) {
    const auto kept = current();
    // With revision 7 kept, a rename to 7 stops here, 8 is built from the kept set, and 9 gets
    // null from after() and leads to a full read.
    if (kept && rename.revision <= kept->revision()) return;  // applied already
    // The replies are rebuilt outside the lock: readers keep the old ones meanwhile.
    auto next = kept ? kept->after(rename) : nullptr;
    if (!next) return reloadLater();
    install(std::move(next));
}

void CatalogueKeeper::revisionIs(std::int64_t revision) {
    const auto kept = current();
    if (!kept || kept->revision() != revision) reloadLater();
}

void CatalogueKeeper::install(std::shared_ptr<const CatalogueReplies> replies) {
    std::lock_guard lock(mutex_);
    // Builds run unlocked and may finish out of order: this comparison keeps a late one from
    // bringing an older revision back.
    if (!replies_ || replies->revision() > replies_->revision()) replies_ = std::move(replies);
}

void CatalogueKeeper::reloadLater() {
    {
        std::lock_guard lock(mutex_);
        if (reloading_) return;
        // Stays set until either callback runs, so a burst of announcements queues one read.
        reloading_ = true;
    }
    const auto done = [this] {
        std::lock_guard lock(mutex_);
        reloading_ = false;
    };
    queue_.submit(
        {"catalogue.reload", Access::Read}, StorageClock::now() + timeout_,
        [this, done] {
            auto replies = std::make_shared<const CatalogueReplies>(store_.catalogue());
            install(std::move(replies));
            done();
        },
        [done](std::exception_ptr error) {
            // Tried again on the next announcement, or when the announcements start again.
            std::cerr << "catalogue not read again: " + exceptionText(error) + "\n" << std::flush;
            done();
        });
}

}  // namespace delivery

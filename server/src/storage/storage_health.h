#pragma once

#include <atomic>

namespace delivery {

// Whether the database answered lately, as the engines find it when they reach for it (a
// connection made or lost, a statement answered) and as the notification link finds it. Read
// from memory, so that /health never waits on the database to tell how it is.
class StorageHealth {
public:
    bool reachable() const { return reachable_.load(std::memory_order_relaxed); }
    void reached() { reachable_.store(true, std::memory_order_relaxed); }
    void lost() { reachable_.store(false, std::memory_order_relaxed); }

private:
    std::atomic<bool> reachable_{true};
};

}  // namespace delivery

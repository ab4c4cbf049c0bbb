#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "storage/storage_errors.h"
#include "util/clock.h"

namespace delivery::postgres {

// Housekeeping of the shared database (bytes no image shows any more, old throttling counts),
// run on a thread of its own: once at start, then every `interval`. Several servers may run it
// on one database at once; each task is written so that this is harmless. A task that fails
// while the database is out of reach is simply run again next time; other failures are noted.
class PgMaintenance {
public:
    using Task = std::function<void(EpochMs now)>;

    PgMaintenance(std::vector<Task> tasks, std::chrono::milliseconds interval, std::ostream& notes);
    ~PgMaintenance();
    PgMaintenance(const PgMaintenance&) = delete;
    PgMaintenance& operator=(const PgMaintenance&) = delete;

private:
    void run();

    std::vector<Task> tasks_;
    std::chrono::milliseconds interval_;
    std::ostream& notes_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace delivery::postgres

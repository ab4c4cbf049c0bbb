/*
 * Runs the given tasks in order on one background thread, once at start and then after each pause
 * of `interval_`. The mutex guards only the stop flag: the destructor sets it, wakes the thread
 * and joins it.
 */
#include "storage/postgres/pg_maintenance.h"

#include "util/clock.h"
#include "util/thread_name.h"

namespace delivery::postgres {

// `thread_` is declared last, so run() starts when the other members are already initialised.
PgMaintenance::PgMaintenance(std::vector<Task> tasks, std::chrono::milliseconds interval,
                             std::ostream& notes)
    : tasks_(std::move(tasks)), interval_(interval), notes_(notes), thread_([this] { run(); }) {}

PgMaintenance::~PgMaintenance() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, or run() could test the flag, miss the notify and sleep a whole
        // interval.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PgMaintenance::run() {
    nameThisThread("housekeeping");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Tasks run unlocked so that the destructor can set the flag meanwhile; it still waits for
        // the round to finish.
        lock.unlock();
        for (const Task& task : tasks_) {
            try {
                task(epochMsNow());
            } catch (const StoreUnavailable&) {
                // Requests report the outage; this waits for the next round.
            } catch (const std::exception& error) {
                notes_ << std::string("delivery-server: database housekeeping failed: ") +
                              error.what() + "\n"
                       << std::flush;
            }
        }
        lock.lock();
        wake_.wait_for(lock, interval_, [this] { return stopping_; });
    }
}

}  // namespace delivery::postgres

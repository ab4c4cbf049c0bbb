#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace delivery {

using StorageClock = std::chrono::steady_clock;

// A piece of storage work under way and the deadline it must keep. The engines bound every wait
// of the job running on their thread by it (a free connection, a lock, a statement): a statement
// is not started past the deadline, and the one under way when it passes is stopped through the
// interrupt its connection registered (a cancel request, sqlite3_interrupt).
class StorageJob {
public:
    explicit StorageJob(StorageClock::time_point deadline) : deadline_(deadline) {}
    StorageJob(const StorageJob&) = delete;
    StorageJob& operator=(const StorageJob&) = delete;

    // The job running on this thread; null outside storage work (start-up, housekeeping, tests).
    static StorageJob* current();

    StorageClock::time_point deadline() const { return deadline_; }
    // Past its deadline or cut off: nothing more may be started.
    bool expired() const { return cutOff_ || StorageClock::now() >= deadline_; }
    bool wasCutOff() const { return cutOff_; }

    // While the returned guard lives, `interrupt` stops what the job waits on. It is called at
    // most once, from another thread, and never after the guard is gone. A later registration
    // (the next connection the job takes) replaces it.
    class Interruptible {
    public:
        Interruptible() = default;
        Interruptible(StorageJob* job, std::uint64_t registration)
            : job_(job), registration_(registration) {}
        Interruptible(Interruptible&& other) noexcept
            : job_(std::exchange(other.job_, nullptr)), registration_(other.registration_) {}
        Interruptible& operator=(Interruptible&& other) noexcept;
        ~Interruptible() { release(); }

    private:
        void release();
        StorageJob* job_ = nullptr;
        std::uint64_t registration_ = 0;
    };
    [[nodiscard]] Interruptible interruptibleBy(std::function<void()> interrupt);

    // The deadline has passed: stops what the job waits on, if anything.
    void cutOff();

    // Makes `job` the one of this thread while it lives (null: none, for clean-up that must
    // run whatever the deadline).
    class Running {
    public:
        explicit Running(StorageJob* job);
        ~Running();
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;

    private:
        StorageJob* previous_;
    };

private:
    const StorageClock::time_point deadline_;
    std::atomic<bool> cutOff_{false};
    std::mutex mutex_;
    std::function<void()> interrupt_;
    std::uint64_t registrations_ = 0;
};

}  // namespace delivery

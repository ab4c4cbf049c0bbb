#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "storage/storage_job.h"

namespace delivery {

// What a piece of storage work does to the data, which decides what its deadline may do to it.
//  - Read: at the deadline its request is answered at once (503) even while it runs; its
//    statement is stopped and whatever it finds later is dropped.
//  - Write: at the deadline its statement is stopped, and its request is answered by what
//    became of it: 503 when it was rolled back, success when it committed first. A write that
//    committed is never reported as failed, nor one that did not as done.
enum class Access { Read, Write };

// Names a kind of storage work for whoever observes the queue ("login", "search", ...).
struct StorageOperation {
    const char* name;
    Access access;
};

enum class StorageOutcome {
    Done,
    Failed,       // the work threw (a fault of ours, or of the data)
    Unavailable,  // the database is out of reach
    TimedOut,     // past the deadline, before or while it ran
    Refused,      // the queue was full
};

// One piece of storage work as it ended.
struct StorageReport {
    const char* operation;
    Access access;
    StorageOutcome outcome;
    std::chrono::nanoseconds waited;  // in the queue
    std::chrono::nanoseconds ran;     // on a storage thread; zero when it never started
};

// Told of every piece of work the queue ends, on whichever thread ends it; must not block.
class StorageObserver {
public:
    virtual ~StorageObserver() = default;
    virtual void finished(const StorageReport& report) = 0;
};

// The one way the back end reaches its storage: work that may wait on the database or the disk
// runs here, on a few threads of its own, never on the threads that serve connections. The
// queue is bounded: when it is full, work is refused at once (StorageBusy, which requests answer
// 503 with Retry-After). Every piece of work has a deadline, kept as Access describes: work
// still queued at its deadline never starts, and work running at it is cut off (StorageJob).
class StorageQueue {
public:
    struct Settings {
        std::size_t threads = 4;
        std::size_t capacity = 1024;  // work waiting for a thread, at most
    };

    using Work = std::function<void()>;
    using Failure = std::function<void(std::exception_ptr)>;

    explicit StorageQueue(Settings settings);
    ~StorageQueue();
    StorageQueue(const StorageQueue&) = delete;
    StorageQueue& operator=(const StorageQueue&) = delete;

    // Observers are added before the first submit and outlive the queue.
    void addObserver(StorageObserver& observer);

    // Runs `work` on a storage thread within `deadline`. `failure` is called instead, once and
    // on any thread, with a TemporarilyUnavailable error (StorageBusy when the queue is full,
    // StorageTimedOut past the deadline) or with whatever `work` throws. `work` answers for
    // itself when it succeeds.
    void submit(StorageOperation operation, StorageClock::time_point deadline, Work work,
                Failure failure);
    // Runs `cleanUp` on a storage thread without a deadline, and never refuses it: what work cut
    // off leaves to undo (an upload's unfinished file).
    void dispose(Work cleanUp);

    // Ends the queued work (failing it), lets running work finish and joins the threads.
    void stop();

private:
    struct Entry;
    using EntryPointer = std::shared_ptr<Entry>;

    void work();
    void watch();
    void interrupt();
    void run(const EntryPointer& entry);
    void settle(const EntryPointer& entry, StorageOutcome outcome, std::exception_ptr error);
    void forget(const EntryPointer& entry);

    Settings settings_;
    std::vector<StorageObserver*> observers_;

    std::mutex mutex_;
    std::condition_variable ready_;     // work queued, or stopping
    std::condition_variable deadline_;  // a new earliest deadline, or stopping
    std::list<EntryPointer> queue_;
    std::multimap<StorageClock::time_point, EntryPointer> deadlines_;  // queued and running
    std::size_t waiting_ = 0;                                          // in queue_, not disposals
    bool stopping_ = false;

    // Cut-offs run on a thread of their own: a cancel request may take a while to get through,
    // and must not hold up the deadlines of other work.
    std::condition_variable interruptsReady_;
    std::vector<EntryPointer> interrupts_;

    std::vector<std::thread> threads_;
};

}  // namespace delivery

/*
 * Runs submitted work on worker threads, while one more thread watches deadlines and another
 * carries out cut-offs. Each piece of work is a shared Entry: submit() places it in the queue and
 * in the deadline map, a worker or the watchdog takes it out, and settle() reports its end once,
 * whichever thread gets there first. The mutex guards the containers and the running state; work,
 * observers, failure callbacks and interrupts are called without it, so they may take their time
 * or submit more work.
 */
#include "storage/storage_queue.h"

#include <iostream>

#include "storage/storage_errors.h"
#include "util/exception_text.h"
#include "util/thread_name.h"

namespace delivery {

struct StorageQueue::Entry {
    Entry(StorageOperation op, StorageClock::time_point due, Work w, Failure f, bool cleanUp)
        : operation(op),
          deadline(due),
          work(std::move(w)),
          failure(std::move(f)),
          job(due),
          disposal(cleanUp) {}

    const StorageOperation operation;
    const StorageClock::time_point queuedAt = StorageClock::now();
    const StorageClock::time_point deadline;
    Work work;
    Failure failure;
    StorageJob job;
    const bool disposal;
    // Atomic because the watchdog may time out a read at the moment its worker finishes it.
    std::atomic<bool> settled{false};

    // Under the queue's mutex.
    bool running = false;
    // The default value means "never started"; settle() relies on it.
    StorageClock::time_point startedAt{};
    // Valid only while the entry is queued. It lets the watchdog remove an entry from the middle
    // of the list without a search.
    std::list<EntryPointer>::iterator place;
    bool hasDeadline = false;
    std::multimap<StorageClock::time_point, EntryPointer>::iterator deadlineEntry;
};

StorageQueue::StorageQueue(Settings settings) : settings_(settings) {
    // With no worker, accepted work would just sit there until its deadline.
    if (settings_.threads == 0) settings_.threads = 1;
    for (std::size_t i = 0; i < settings_.threads; ++i) {
        threads_.emplace_back([this] {
            nameThisThread("storage");
            work();
        });
    }
    threads_.emplace_back([this] {
        nameThisThread("storage-watch");
        watch();
    });
    threads_.emplace_back([this] {
        nameThisThread("storage-cancel");
        interrupt();
    });
}

StorageQueue::~StorageQueue() { stop(); }

void StorageQueue::addObserver(StorageObserver& observer) { observers_.push_back(&observer); }

void StorageQueue::submit(StorageOperation operation, StorageClock::time_point deadline, Work work,
                          Failure failure) {
    auto entry =
        std::make_shared<Entry>(operation, deadline, std::move(work), std::move(failure), false);
    bool accepted = false;
    bool earliest = false;
    {
        std::lock_guard lock(mutex_);
        // Only waiting work counts: with 4 threads and a capacity of 1024, 4 pieces can run while
        // 1024 more wait.
        if (!stopping_ && waiting_ < settings_.capacity) {
            entry->place = queue_.insert(queue_.end(), entry);
            ++waiting_;
            entry->deadlineEntry = deadlines_.emplace(deadline, entry);
            entry->hasDeadline = true;
            // Requests share one timeout, so a new deadline is nearly always the latest: the
            // watchdog is woken only when it must look sooner.
            earliest = deadlines_.begin() == entry->deadlineEntry;
            accepted = true;
        }
    }
    if (!accepted) {
        settle(entry, StorageOutcome::Refused,
               std::make_exception_ptr(StorageBusy("the storage queue is full")));
        return;
    }
    ready_.notify_one();
    if (earliest) deadline_.notify_one();
}

// A disposal enters neither the deadline map nor the waiting_ count, so the watchdog does not see
// it and it takes no capacity from requests.
void StorageQueue::dispose(Work cleanUp) {
    auto entry =
        std::make_shared<Entry>(StorageOperation{"clean-up", Access::Write},
                                StorageClock::time_point::max(), std::move(cleanUp), nullptr, true);
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // dropped here: its clean-up runs as it is destroyed
        entry->place = queue_.insert(queue_.end(), entry);
    }
    ready_.notify_one();
}

// Must not be called from one of the queue's own threads, which would then try to join itself.
// Later calls return at once, so the destructor may follow an explicit stop().
void StorageQueue::stop() {
    std::list<EntryPointer> dropped;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        stopping_ = true;
        // The queue is emptied under the lock but settled after it, because settling calls out to
        // observers and failure callbacks.
        dropped.swap(queue_);
        waiting_ = 0;
        for (const auto& entry : dropped) forget(entry);
    }
    ready_.notify_all();
    deadline_.notify_all();
    interruptsReady_.notify_all();
    for (const auto& entry : dropped) {
        if (entry->disposal) continue;
        settle(entry, StorageOutcome::Refused,
               std::make_exception_ptr(StorageBusy("the server is stopping")));
    }
    // Drops the list's references before the joins, so what the dropped work holds is not kept
    // until running work ends.
    dropped.clear();
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void StorageQueue::work() {
    for (;;) {
        EntryPointer entry;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            // An empty queue here means stopping: stop() has taken what was queued, and nothing is
            // accepted afterwards.
            if (queue_.empty()) return;
            entry = std::move(queue_.front());
            queue_.pop_front();
            if (!entry->disposal) --waiting_;
            // Set in the same locked section that removes the entry from the queue, so the
            // watchdog sees it either queued with a valid place or running.
            entry->running = true;
            entry->startedAt = StorageClock::now();
        }
        run(entry);
        // Declared after entry, so the lock is released first and the last reference to the work
        // is not destroyed under the mutex.
        std::lock_guard lock(mutex_);
        forget(entry);
    }
}

void StorageQueue::run(const EntryPointer& entry) {
    if (entry->disposal) {
        // Hides any job from the clean-up, so no deadline bounds its waits. Its exceptions stop
        // here, since one leaving the thread would end the process.
        const StorageJob::Running unbounded(nullptr);
        try {
            entry->work();
        } catch (...) {
            std::cerr << "storage clean-up failed: " << exceptionText(std::current_exception())
                      << std::endl;
        }
        return;
    }
    // A worker can take an entry just after its deadline, before the watchdog has woken.
    if (entry->job.expired()) {
        settle(entry, StorageOutcome::TimedOut,
               std::make_exception_ptr(StorageTimedOut("past the request's deadline")));
        return;
    }
    const StorageJob::Running running(&entry->job);
    try {
        entry->work();
        settle(entry, StorageOutcome::Done, nullptr);
    } catch (const StorageTimedOut&) {
        settle(entry, StorageOutcome::TimedOut, std::current_exception());
    } catch (const TemporarilyUnavailable&) {
        settle(entry, StorageOutcome::Unavailable, std::current_exception());
    } catch (...) {
        settle(entry, StorageOutcome::Failed, std::current_exception());
    }
}

void StorageQueue::settle(const EntryPointer& entry, StorageOutcome outcome,
                          std::exception_ptr error) {
    // The first outcome wins: when a read was already answered at its deadline, its worker's later
    // result is neither reported nor passed to failure.
    if (entry->settled.exchange(true)) return;
    const auto now = StorageClock::now();
    const bool started = entry->startedAt != StorageClock::time_point{};
    // Work queued at 0 ms, started at 30 and ended at 80 reports 30 waited and 50 ran; never
    // started, it reports 80 and 0.
    const StorageReport report{
        entry->operation.name,
        entry->operation.access,
        outcome,
        (started ? entry->startedAt : now) - entry->queuedAt,
        started ? now - entry->startedAt : std::chrono::nanoseconds::zero(),
    };
    for (StorageObserver* observer : observers_) observer->finished(report);
    if (error && entry->failure) entry->failure(error);
}

// Needs the mutex held. The flag makes a second call harmless, as when the watchdog has removed
// the deadline before the worker finishes.
void StorageQueue::forget(const EntryPointer& entry) {
    if (!entry->hasDeadline) return;
    deadlines_.erase(entry->deadlineEntry);
    entry->hasDeadline = false;
}

void StorageQueue::watch() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (deadlines_.empty()) {
            deadline_.wait(lock);
        } else {
            // A copy: the entry may be gone by the time the wait looks at it again.
            const StorageClock::time_point earliest = deadlines_.begin()->first;
            deadline_.wait_until(lock, earliest);
        }
        if (stopping_) break;
        const auto now = StorageClock::now();
        // Work still queued never starts; a read under way is answered now and its result
        // dropped; a write under way is answered by what its cut-off leaves of it.
        std::vector<EntryPointer> answerNow;
        // With deadlines 100, 200 and 300 and a time of 200, the first two are taken. The copied
        // pointer keeps the entry alive once forget() erases its map node.
        while (!deadlines_.empty() && deadlines_.begin()->first <= now) {
            EntryPointer entry = deadlines_.begin()->second;
            forget(entry);
            if (entry->running) {
                interrupts_.push_back(entry);
                if (entry->operation.access == Access::Read) answerNow.push_back(entry);
            } else {
                queue_.erase(entry->place);
                // No disposal check is needed: disposals have no deadline, so whatever is found
                // here was counted.
                --waiting_;
                answerNow.push_back(entry);
            }
        }
        if (!interrupts_.empty()) interruptsReady_.notify_one();
        if (answerNow.empty()) continue;
        lock.unlock();
        for (const auto& entry : answerNow) {
            settle(entry, StorageOutcome::TimedOut,
                   std::make_exception_ptr(StorageTimedOut("past the request's deadline")));
        }
        // Releases the entries, and whatever their callbacks captured, before the mutex is taken
        // again.
        answerNow.clear();
        lock.lock();
    }
}

void StorageQueue::interrupt() {
    std::unique_lock lock(mutex_);
    for (;;) {
        interruptsReady_.wait(lock, [&] { return stopping_ || !interrupts_.empty(); });
        // Cut-offs still pending at a stop are carried out first; the thread ends only once none
        // are left.
        if (interrupts_.empty()) return;
        std::vector<EntryPointer> batch;
        batch.swap(interrupts_);
        lock.unlock();
        // The shared pointer keeps the job alive even if its worker has finished; with its guard
        // gone by then, cutOff() finds no interrupt and merely sets the flag.
        for (const auto& entry : batch) entry->job.cutOff();
        batch.clear();
        lock.lock();
    }
}

}  // namespace delivery

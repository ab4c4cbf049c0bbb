#include "util/work_pool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <iostream>

#include "util/exception_text.h"
#include "util/thread_name.h"

namespace delivery {

WorkPool::WorkPool(size_t threads, size_t queueCapacity, int niceness, const char* name)
    : capacity_(queueCapacity) {
    for (size_t i = 0; i < (threads == 0 ? 1 : threads); ++i) {
        threads_.emplace_back([this, niceness, name] { work(niceness, name); });
    }
}

WorkPool::~WorkPool() { stop(); }

bool WorkPool::trySubmit(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || queue_.size() >= capacity_) return false;
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void WorkPool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    ready_.notify_all();
    dropped.clear();  // outside the lock: a dropped job's captures may answer its request
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void WorkPool::work(int niceness, const char* name) {
    nameThisThread(name);
    // On Linux a nice value belongs to the thread, not to the whole process.
    if (niceness > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            job();
        } catch (...) {
            // A job answers its own request; one that throws has its request answered 500 by
            // the responder it dropped.
            std::cerr << "work pool: a job failed: " << exceptionText(std::current_exception())
                      << std::endl;
        }
    }
}

}  // namespace delivery

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace delivery {

// A fixed number of threads taking jobs from a bounded queue. A job that finds the queue full
// is refused at once instead of waiting, so its caller can answer "busy" right away.
class WorkPool {
public:
    // `niceness` > 0 lowers the threads' scheduling priority, so that long jobs (password
    // hashes) give way to the threads serving connections when the cores are all busy.
    // `name` names the threads (see nameThisThread).
    WorkPool(size_t threads, size_t queueCapacity, int niceness = 0, const char* name = "work");
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // False when the queue is full or the pool has stopped; the job is then dropped unrun.
    bool trySubmit(std::function<void()> job);
    // Drops the jobs still queued, lets running ones finish and joins the threads.
    void stop();

private:
    void work(int niceness, const char* name);

    size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace delivery

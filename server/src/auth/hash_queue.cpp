#include "auth/hash_queue.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "util/exception_text.h"
#include "util/thread_name.h"

namespace delivery {

namespace {

// The suspects remembered at most; past it, those whose time is over are forgotten, then all. A
// client forgotten early only regains the clean part of the queue, still held to `perClient`.
constexpr size_t kMaxSuspects = 100'000;

}  // namespace

HashQueue::HashQueue(Settings settings) : settings_(settings) {
    settings_.perClient = std::max<size_t>(settings_.perClient, 1);
    settings_.capacity = std::max<size_t>(settings_.capacity, 1);
    settings_.keptForClean = std::min(settings_.keptForClean, settings_.capacity - 1);
    for (size_t i = 0; i < std::max<size_t>(settings_.threads, 1); ++i) {
        threads_.emplace_back([this] { work(settings_.niceness); });
    }
}

HashQueue::~HashQueue() { stop(); }

bool HashQueue::trySubmit(std::string_view client, std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            refused_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        std::string key(client);
        const auto now = Clock::now();
        const auto found = perClient_.find(key);
        const bool suspect = isSuspect(key, now);
        const size_t waiting = clean_.size() + suspect_.size();
        const size_t room =
            suspect ? settings_.capacity - settings_.keptForClean : settings_.capacity;
        if ((found != perClient_.end() && found->second >= settings_.perClient) ||
            waiting >= room) {
            suspectUntil(std::move(key), now + settings_.refusedFor);
            refused_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        ++perClient_[key];
        (suspect ? suspect_ : clean_).push_back(Job{std::move(key), std::move(job)});
    }
    ready_.notify_one();
    return true;
}

void HashQueue::markSuspect(std::string_view client) {
    std::lock_guard lock(mutex_);
    suspectUntil(std::string(client), Clock::now() + settings_.suspectFor);
}

void HashQueue::suspectUntil(std::string client, Clock::time_point until) {
    if (suspects_.size() >= kMaxSuspects && !suspects_.count(client)) {
        const auto now = Clock::now();
        std::erase_if(suspects_, [&](const auto& entry) { return entry.second <= now; });
        if (suspects_.size() >= kMaxSuspects) suspects_.clear();
    }
    auto& entry = suspects_[std::move(client)];
    entry = std::max(entry, until);
}

bool HashQueue::isSuspect(const std::string& client, Clock::time_point now) const {
    const auto found = suspects_.find(client);
    return found != suspects_.end() && found->second > now;
}

size_t HashQueue::queued() const {
    std::lock_guard lock(mutex_);
    return clean_.size() + suspect_.size();
}

void HashQueue::stop() {
    std::deque<Job> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(clean_);
        for (auto& job : suspect_) dropped.push_back(std::move(job));
        suspect_.clear();
        for (const auto& job : dropped) finished(job.client);
    }
    ready_.notify_all();
    dropped.clear();  // outside the lock: a dropped job's captures may answer its request
    for (auto& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void HashQueue::finished(const std::string& client) {
    const auto found = perClient_.find(client);
    if (found != perClient_.end() && --found->second == 0) perClient_.erase(found);
}

void HashQueue::work(int niceness) {
    // On Linux a nice value belongs to the thread, not to the whole process.
    nameThisThread("hashing");
    if (niceness > 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceness);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [&] { return stopping_ || !clean_.empty() || !suspect_.empty(); });
            auto& from = !clean_.empty() ? clean_ : suspect_;
            if (from.empty()) return;
            job = std::move(from.front());
            from.pop_front();
        }
        try {
            job.run();
        } catch (...) {
            // A job answers its own request; one that throws has its request answered 500 by
            // the responder it dropped.
            std::cerr << "hash queue: a job failed: " << exceptionText(std::current_exception())
                      << std::endl;
        }
        job.run = nullptr;  // its captures go before the client's count drops
        std::lock_guard lock(mutex_);
        finished(job.client);
    }
}

}  // namespace delivery

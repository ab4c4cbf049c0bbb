#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace delivery {

// The password hashes of logins and registrations, run on a few threads of their own, with a
// queue that one party cannot fill for everyone:
//  - each client network has at most `perClient` hashes queued or running; beyond, it is busy;
//  - a client network that failed a login lately, or that was refused for want of room and
//    came back before the wait it was given ("suspect"), may use only the part of the queue not
//    kept for the others, and waits behind them: hashes of clean clients run first.
// So a flood of failing logins from many addresses fills the suspect part and is refused from
// there, while the owner logging in from a clean address still finds room and runs next. The
// refusals matter at the start of a flood: until each flooding address has failed once, they
// all look clean, and without them they would keep the clean part full.
class HashQueue {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        size_t threads = 2;
        size_t capacity = 32;  // hashes waiting, all clients together
        size_t perClient = 2;  // hashes queued or running for one client network
        // Of `capacity`, the part only clean clients may take (at most capacity - 1).
        size_t keptForClean = 16;
        // How long a failed login marks its client network as suspect.
        std::chrono::seconds suspectFor = std::chrono::minutes(15);
        // How long a refusal for want of room does: the Retry-After the client is given.
        std::chrono::seconds refusedFor = std::chrono::seconds(2);
        // > 0 lowers the threads' priority, so that connections are served first.
        int niceness = 0;
    };

    explicit HashQueue(Settings settings);
    ~HashQueue();
    HashQueue(const HashQueue&) = delete;
    HashQueue& operator=(const HashQueue&) = delete;

    // False when the job may not queue now (see above) or the queue has stopped; it is then
    // dropped unrun, and the caller answers "busy" with a wait of `refusedFor`.
    bool trySubmit(std::string_view client, std::function<void()> job);
    // A failed login of `client`: it counts as suspect for `suspectFor`.
    void markSuspect(std::string_view client);
    // Drops the jobs still queued, lets running ones finish and joins the threads.
    void stop();

    size_t queued() const;
    // Jobs refused so far (the callers' 503s).
    std::uint64_t refused() const { return refused_.load(std::memory_order_relaxed); }

private:
    struct Job {
        std::string client;
        std::function<void()> run;
    };

    bool isSuspect(const std::string& client, Clock::time_point now) const;
    void suspectUntil(std::string client, Clock::time_point until);
    void work(int niceness);
    void finished(const std::string& client);

    Settings settings_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> clean_;
    std::deque<Job> suspect_;
    std::unordered_map<std::string, size_t> perClient_;  // queued or running
    // Suspect clients, until when.
    std::unordered_map<std::string, Clock::time_point> suspects_;
    bool stopping_ = false;
    std::atomic<std::uint64_t> refused_{0};
    std::vector<std::thread> threads_;
};

}  // namespace delivery

#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <utility>

#include "deferred.h"
#include "providers/errors/errors.h"

namespace delivery::async {

template <typename T>
class PendingJob;

// Deferred results that are still waited for, so that shutdown can fail them all instead of
// leaving coroutines suspended for ever.
class PendingOperations {
public:
    template <typename T>
    std::uint64_t add(Deferred<T> deferred) {
        const auto id = next_++;
        rejecters_.emplace(id, [deferred](std::exception_ptr e) mutable { deferred.reject(e); });
        return id;
    }
    void done(std::uint64_t id) { rejecters_.erase(id); }
    void cancelAll() {
        auto all = std::move(rejecters_);
        rejecters_.clear();
        for (auto& [id, reject] : all)
            reject(std::make_exception_ptr(errors::OperationCancelled()));
    }

    // Opens the wait for a job that reports its end through a callback (a signal, a timer):
    // the callback calls finish() on a copy of the handle, the coroutine co_awaits it.
    template <typename T>
    PendingJob<T> begin();

private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::function<void(std::exception_ptr)>> rejecters_;
};

// One job's wait, registered with its PendingOperations until it is finished or cancelled.
// Copies share the same result. The callback that finishes it must not outlive the owner,
// which holds for a callback bound to the owner's QObject.
template <typename T>
class PendingJob {
public:
    PendingJob(PendingOperations& owner, Deferred<T> result)
        : owner_(&owner), result_(std::move(result)), id_(owner.add(result_)) {}

    // Settles the wait with what `produce` returns, or with what it throws.
    template <typename Produce>
    void finish(Produce&& produce) {
        owner_->done(id_);
        try {
            result_.resolve(std::forward<Produce>(produce)());
        } catch (...) {
            result_.reject(std::current_exception());
        }
    }

    auto operator co_await() const { return result_.operator co_await(); }

private:
    PendingOperations* owner_;
    Deferred<T> result_;
    std::uint64_t id_;
};

template <typename T>
PendingJob<T> PendingOperations::begin() {
    return PendingJob<T>(*this, Deferred<T>());
}

}  // namespace delivery::async

#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>

#include "deferred.h"
#include "providers/errors/errors.h"

namespace delivery::async {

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

private:
    std::uint64_t next_ = 1;
    std::map<std::uint64_t, std::function<void(std::exception_ptr)>> rejecters_;
};

}  // namespace delivery::async

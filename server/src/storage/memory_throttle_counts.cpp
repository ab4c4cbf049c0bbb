/*
 * Keeps failed-login counts and registration buckets in process memory. Failures are counted per
 * account, per address and in a ring of sixty one-second slots; read() reports all three and add()
 * updates them together. Each class holds its one mutex for the whole call and makes room before
 * it inserts, so no table outgrows the limit.
 */
#include "storage/memory_throttle_counts.h"

namespace delivery {

namespace {

// Bounds the memory an attacker can fill with made-up addresses and accounts.
constexpr std::size_t kMaxTracked = 100'000;

long long secondOf(LoginFailureCounts::Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

}  // namespace

LoginFailureCounts::Seen MemoryLoginFailureCounts::read(std::string_view accountKey,
                                                        std::string_view address,
                                                        Clock::time_point now) {
    std::lock_guard lock(mutex_);
    Seen seen;
    if (const auto found = byAccount_.find(std::string(accountKey)); found != byAccount_.end()) {
        seen.account = found->second;
    }
    if (const auto found = byAddress_.find(std::string(address)); found != byAddress_.end()) {
        seen.address = found->second;
    }
    const long long current = secondOf(now);
    // Stale slots stay in the ring until reused, so the range test drops them: at second 185 it
    // accepts 126 to 185 and skips a leftover 125.
    for (const Second& slot : seconds_) {
        if (slot.second > current - 60 && slot.second <= current) seen.lastMinute += slot.failures;
    }
    return seen;
}

void MemoryLoginFailureCounts::add(std::string_view accountKey, std::string_view address,
                                   Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // Must come before the lookups below: erasing afterwards could leave their pointers dangling.
    makeRoom(byAccount_, now);
    makeRoom(byAddress_, now);
    for (Failures* failures :
         {&byAccount_[std::string(accountKey)], &byAddress_[std::string(address)]}) {
        ++failures->count;
        failures->last = now;
    }
    const long long current = secondOf(now);
    // Adding 60 keeps the index in range for a negative second. Seconds 125 and 185 share slot 5,
    // so a slot still holding 125 restarts at zero before 185 is counted.
    Second& slot = seconds_[static_cast<std::size_t>(current % 60 + 60) % 60];
    if (slot.second != current) slot = {current, 0};
    ++slot.failures;
}

void MemoryLoginFailureCounts::clearAccount(std::string_view accountKey) {
    std::lock_guard lock(mutex_);
    byAccount_.erase(std::string(accountKey));
}

void MemoryLoginFailureCounts::makeRoom(Table& table, Clock::time_point now) {
    if (table.size() < kMaxTracked) return;
    // An entry whose delay ran out long ago is worth little; dropping it only resets that count.
    std::erase_if(table, [&](const auto& entry) { return now - entry.second.last > forgetAfter_; });
    if (table.size() >= kMaxTracked) table.clear();
}

std::chrono::seconds MemoryRegistrationBuckets::update(std::string_view address,
                                                       const TokenBucket& full, const Take& take) {
    std::lock_guard lock(mutex_);
    if (buckets_.size() >= kMaxTracked) {
        // A bucket untouched for an hour is full again and carries no information.
        std::erase_if(buckets_, [&](const auto& entry) {
            return full.updated - entry.second.updated >= std::chrono::hours(1);
        });
        if (buckets_.size() >= kMaxTracked) buckets_.clear();
    }
    auto [found, created] = buckets_.try_emplace(std::string(address), full);
    // Runs under the lock, so calls for one address change its bucket in turn; `take` must not
    // call update() on this object.
    return take(found->second);
}

}  // namespace delivery

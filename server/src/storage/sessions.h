#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "util/clock.h"

namespace delivery {

// The sessions of logged-in accounts, kept by the hash of their token only. Implementations are
// safe to call from many threads at once; any call may throw StoreUnavailable when the database
// is out of reach.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    virtual void createSession(std::string_view tokenHash, std::int64_t accountId,
                               EpochMs expiresAt) = 0;
    virtual std::optional<std::int64_t> findLiveSession(std::string_view tokenHash,
                                                        EpochMs now) = 0;
    virtual void deleteExpiredSessions(EpochMs now) = 0;
};

}  // namespace delivery

#pragma once

#include <functional>
#include <string>

#include "api/api_context.h"
#include "http/http_message.h"
#include "http/responder.h"
#include "http/router.h"

namespace delivery {

// One request on its way through the steps that answer it (storage work, a password hash), each
// on its own pool: how to answer, and the deadline that every storage step keeps.
struct RequestScope {
    Responder respond;
    StorageClock::time_point deadline;
    std::string path;           // for the note of a failure
    std::string clientNetwork;  // whose share of the hashing queue a hash takes
    std::string requestId;      // for the note of a failure

    // Answers with what failureReply makes of `error` (503 with Retry-After when storage is
    // out of reach, busy or past the deadline).
    void fail(std::exception_ptr error) const;
};

// The scope of a request that its route has just been given.
RequestScope scopeOf(const ApiContext& api, const Request& request, Responder respond);

// Runs `step` on the storage queue. It answers through the scope itself; what it throws, and
// the queue's refusals, are answered by RequestScope::fail.
void onStorage(ApiContext& api, const RequestScope& scope, StorageOperation operation,
               std::function<void()> step);

// Runs `step` on the hashing pool. When its queue has no room for the client the request is
// answered 503 ("busy") at once; a step whose request is past its deadline by the time a slot is
// free answers 503 without hashing.
void onHashing(ApiContext& api, const RequestScope& scope, std::function<void()> step);

// A handler that builds its reply from the stores, run whole on the storage queue on a copy of
// the request.
Handler storageRoute(ApiContext& api, StorageOperation operation, SyncHandler handler);

}  // namespace delivery

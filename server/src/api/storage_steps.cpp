/*
 * Hands a request's work to the storage queue or the hashing pool and sees that it is answered
 * from there. scopeOf fixes the responder and the deadline once, so steps chained on either pool
 * share one time budget. The closures queued here hold the scope by value, because they may run
 * after the route handler has returned.
 */
#include "api/storage_steps.h"

#include <memory>

#include "http/failure_reply.h"
#include "http/json_reply.h"

namespace delivery {

namespace {

constexpr std::chrono::seconds kBusyRetryAfter{2};

Response busy() {
    Response res = errorReply(503, "Servidor ocupado; vuelva a intentarlo en unos segundos");
    res.headers.set("Retry-After", std::to_string(kBusyRetryAfter.count()));
    return res;
}

}  // namespace

void RequestScope::fail(std::exception_ptr error) const {
    respond(failureReply(error, path, requestId));
}

RequestScope scopeOf(const ApiContext& api, const Request& request, Responder respond) {
    return {std::move(respond), StorageClock::now() + api.settings.requestTimeout, request.path,
            request.clientNetwork, request.requestId};
}

void onStorage(ApiContext& api, const RequestScope& scope, StorageOperation operation,
               std::function<void()> step) {
    api.storage.submit(operation, scope.deadline, std::move(step),
                       [scope](std::exception_ptr error) { scope.fail(error); });
}

void onHashing(ApiContext& api, const RequestScope& scope, std::function<void()> step) {
    auto run = [scope, step = std::move(step)] {
        // A hash already begun is not cut short: the deadline is compared once, when the pool
        // starts the step.
        if (StorageClock::now() >= scope.deadline) return scope.respond(unavailableReply());
        try {
            step();
        } catch (...) {
            scope.fail(std::current_exception());
        }
    };
    if (!api.hashing.trySubmit(scope.clientNetwork, std::move(run))) scope.respond(busy());
}

Handler storageRoute(ApiContext& api, StorageOperation operation, SyncHandler handler) {
    return
        [&api, operation, handler = std::move(handler)](const Request& request, Responder respond) {
            const RequestScope scope = scopeOf(api, request, std::move(respond));
            // If handler throws, the half-built response is dropped and the error callback in
            // onStorage replies instead.
            onStorage(api, scope, operation, [scope, handler, copy = request] {
                Response response;
                handler(copy, response);
                scope.respond(std::move(response));
            });
        };
}

}  // namespace delivery

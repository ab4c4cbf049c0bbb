#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "http/router.h"

namespace delivery {

// One request as it ended, for whoever watches the service (metrics). Every view is valid
// during the call only.
struct RequestSummary {
    std::string_view listener;
    // The route that took the request; null when none did (an unknown path, a wrong method, a
    // request that could not be read), so that a watcher labels by the route table alone.
    const Route* route = nullptr;
    std::string_view method;  // as sent; "" when the request could not be read that far
    int status = 0;
    std::uint64_t bodyBytesReceived = 0;
    std::uint64_t bodyBytesSent = 0;
    std::chrono::steady_clock::duration duration{};
};

// Told of every request a listener with observation on ends, on the thread of the event loop
// that served it: must be quick and must not block.
class HttpObserver {
public:
    virtual ~HttpObserver() = default;
    virtual void requestFinished(const RequestSummary& request) = 0;
};

}  // namespace delivery

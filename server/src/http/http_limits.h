#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace delivery {

// What one connection may take from the server. A client that is slower than these bounds is
// cut off, so that no client, slow or idle, holds anything others wait for.
struct HttpLimits {
    // From the first byte of a request to the end of its head.
    std::chrono::milliseconds headTimeout{10'000};
    // An open connection with no request under way (before its first request, too).
    std::chrono::milliseconds idleTimeout{5'000};
    // A body may arrive at any pace during its first `bodyGrace`; after that it must have kept
    // an average of at least `bodyMinBytesPerSecond` since it started.
    std::chrono::milliseconds bodyGrace{10'000};
    std::uint64_t bodyMinBytesPerSecond = 1024;
    // Writing a reply: each chunk (64 KiB at most) must be taken within this time.
    std::chrono::milliseconds writeTimeout{10'000};
    // The request line and header fields together; beyond either bound the reply is 431.
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaderFields = 100;
    // Open connections of all listeners together; a new one beyond is closed at once.
    std::size_t maxConnections = 10'000;
};

}  // namespace delivery

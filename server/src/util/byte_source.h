#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace delivery {

// Bytes kept elsewhere than in a file (a database), read piece by piece as a reader takes them,
// so that they are never held whole in memory.
class ByteSource {
public:
    // A piece read, or the failure that ends the reading (`error` set, `bytes` empty).
    using Done = std::function<void(std::string bytes, std::exception_ptr error)>;

    virtual ~ByteSource() = default;
    // Gives `done` the bytes from `offset` on that the source has at hand, at least one and at
    // most `maxBytes`: at once when it holds them in memory, or later from another thread when
    // they must be fetched. Calls `done` exactly once.
    virtual void read(std::uint64_t offset, std::uint64_t maxBytes, Done done) = 0;
};

}  // namespace delivery

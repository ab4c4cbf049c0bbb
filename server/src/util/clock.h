#pragma once

#include <chrono>
#include <cstdint>

namespace delivery {

// Milliseconds since the Unix epoch.
using EpochMs = std::int64_t;

inline EpochMs epochMsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace delivery

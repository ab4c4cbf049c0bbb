#pragma once

#include <chrono>
#include <cstdint>

namespace delivery {

inline std::int64_t epochMsNow() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace delivery

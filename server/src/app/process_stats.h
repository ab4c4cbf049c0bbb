#pragma once

#include <cstdint>
#include <optional>

namespace delivery {

// What the kernel says of this process, for the metrics: read from /proc at each scrape, which
// the kernel answers from memory.
struct ProcessStats {
    double cpuSeconds = 0;  // user and system
    std::uint64_t residentBytes = 0;
    std::uint64_t virtualBytes = 0;
    std::uint64_t openFiles = 0;
    std::uint64_t maxFiles = 0;   // the soft limit
    double startTimeSeconds = 0;  // since the epoch; 0 when unknown
};

// nullopt where /proc cannot be read.
std::optional<ProcessStats> readProcessStats();

}  // namespace delivery

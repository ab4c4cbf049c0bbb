/*
 * Reads one snapshot of the running process from /proc, sysconf and getrlimit, keeping no state
 * between calls. A stat line that is missing, short or not numeric gives nullopt, while a missing
 * boot time, descriptor folder or limit only leaves its field at zero or at the count so far.
 */
#include "app/process_stats.h"

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace delivery {

namespace {

// Seconds since the epoch at which the machine booted ("btime" of /proc/stat).
std::optional<double> bootTime() {
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key) {
        if (key == "btime") {
            double seconds = 0;
            if (stat >> seconds) return seconds;
            return std::nullopt;
        }
        // Drops the rest of the line, so that `key` is the first word of a line and not one of its
        // values.
        stat.ignore(1 << 20, '\n');
    }
    return std::nullopt;
}

}  // namespace

std::optional<ProcessStats> readProcessStats() {
    std::ifstream file("/proc/self/stat");
    std::string line;
    if (!std::getline(file, line)) return std::nullopt;
    // The command name (field 2) may hold blanks and brackets: the fields that follow start
    // after its last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;  // fields[0] is field 3 (state)
    for (std::string field; rest >> field;) fields.push_back(field);
    if (fields.size() < 22) return std::nullopt;
    // Takes the kernel's field numbers, which start at 1: number(14) reads fields[11]. The size
    // check above covers number(24), fields[21]; stod throws on text that is no number, hence the
    // try below.
    const auto number = [&](std::size_t field) { return std::stod(fields[field - 3]); };

    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double pageBytes = static_cast<double>(::sysconf(_SC_PAGESIZE));
    ProcessStats stats;
    try {
        stats.cpuSeconds = (number(14) + number(15)) / ticks;
        stats.virtualBytes = static_cast<std::uint64_t>(number(23));
        stats.residentBytes = static_cast<std::uint64_t>(number(24) * pageBytes);
        // Field 22 counts ticks since boot: at 100 ticks a second, 5000 means 50 seconds after
        // `boot`.
        if (const auto boot = bootTime()) stats.startTimeSeconds = *boot + number(22) / ticks;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    std::error_code ec;
    // The count includes the descriptors open for this reading itself, `file` and the folder being
    // listed.
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++stats.openFiles;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) stats.maxFiles = limit.rlim_cur;
    return stats;
}

}  // namespace delivery

/*
 * Holds the log format for the whole process and writes error lines in it. setLogFormat stores the
 * choice in one atomic, and writeErrorLine reads it afresh for each line; logTimestamp supplies
 * the time for JSON lines, while text lines from here carry none.
 */
#include "http/log_lines.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <iostream>
#include <nlohmann/json.hpp>

namespace delivery {

namespace {

// Relaxed loads and stores are enough, because no other data is published through this value.
std::atomic<LogFormat> format{LogFormat::Text};

}  // namespace

void setLogFormat(LogFormat chosen) { format.store(chosen, std::memory_order_relaxed); }

LogFormat logFormat() { return format.load(std::memory_order_relaxed); }

std::string logTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder is the part below one second: 1700000000123 ms gives 123. It comes from the
    // same `now` as the seconds, so the two agree.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900,
                  parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                  static_cast<int>(millis));
    return text;
}

void writeErrorLine(std::string_view requestId, std::string_view text) {
    std::string line;
    if (logFormat() == LogFormat::Json) {
        nlohmann::ordered_json object;
        object["time"] = logTimestamp();
        object["level"] = "error";
        if (!requestId.empty()) object["request_id"] = requestId;
        object["message"] = text;
        // Bytes that are not UTF-8 (from an error text) become U+FFFD rather than throwing.
        line = object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    } else {
        line = std::string(text);
        if (!requestId.empty()) line += " (request " + std::string(requestId) + ")";
    }
    // One write, so that lines of several threads never mix.
    std::cerr << line + "\n" << std::flush;
}

}  // namespace delivery

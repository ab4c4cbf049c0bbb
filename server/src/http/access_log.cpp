#include "http/access_log.h"

#include <cstdio>
#include <ctime>

namespace delivery {

namespace {

std::string utcTimestamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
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

}  // namespace

std::string AccessLog::printablePath(std::string_view path) {
    constexpr size_t kMaxBytes = 200;
    std::string result;
    for (size_t i = 0; i < path.size() && i < kMaxBytes; ++i) {
        const auto c = static_cast<unsigned char>(path[i]);
        if (c >= 0x21 && c < 0x7f && c != '"' && c != '\\') {
            result += static_cast<char>(c);
        } else {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            result += escaped;
        }
    }
    if (path.size() > kMaxBytes) result += "...";
    return result;
}

void AccessLog::write(std::string_view listener, std::string_view clientAddress,
                      std::string_view method, std::string_view path, int status,
                      std::uint64_t bytes, Clock::time_point started) {
    if (!enabled_) return;
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.1fms",
                  static_cast<double>(micros.count()) / 1000.0);

    std::string line = utcTimestamp();
    line += ' ';
    line += listener;
    line += ' ';
    line += clientAddress.empty() ? std::string_view("-") : clientAddress;
    line += " \"";
    line += printablePath(method);
    line += ' ';
    line += printablePath(path);
    line += "\" ";
    line += std::to_string(status);
    line += ' ';
    line += std::to_string(bytes);
    line += "B ";
    line += duration;
    line += '\n';

    std::lock_guard lock(mutex_);
    out_ << line << std::flush;
}

}  // namespace delivery

/*
 * Formats one finished request as a text or JSON line and writes it to the shared stream. Text
 * taken from the request goes through printablePath(), so it cannot break a line or close a quoted
 * field; for JSON, jsonText() adds the escaping that format needs on top.
 */
#include "http/access_log.h"

#include <cstdio>

#include "http/log_lines.h"

namespace delivery {

std::string AccessLog::printablePath(std::string_view path) {
    // Counts input bytes, not output: 200 escaped bytes become 800 characters, plus the dots.
    constexpr size_t kMaxBytes = 200;
    std::string result;
    for (size_t i = 0; i < path.size() && i < kMaxBytes; ++i) {
        // Unsigned, so that bytes from 0x80 up print as two hex digits and not as a sign-extended
        // value.
        const auto c = static_cast<unsigned char>(path[i]);
        // Space (0x20) is escaped as well, which keeps the space-separated fields apart. The
        // backslash is escaped so that a literal "\x0a" in a path differs from an escaped line
        // break.
        if (c >= 0x21 && c < 0x7f && c != '"' && c != '\\') {
            result += static_cast<char>(c);
        } else {
            // Four characters and the NUL.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            result += escaped;
        }
    }
    if (path.size() > kMaxBytes) result += "...";
    return result;
}

namespace {

// printablePath() as the text of a JSON string: its escapes (\xNN) with the backslash doubled.
std::string jsonText(std::string_view text) {
    std::string result;
    for (const char c : AccessLog::printablePath(text)) {
        // A quote arrives here as \x22 and leaves as \\x22, which a JSON parser reads back as
        // \x22; a single backslash before x would be invalid JSON.
        if (c == '\\') result += '\\';
        result += c;
    }
    return result;
}

}  // namespace

void AccessLog::write(const Entry& entry) {
    if (!enabled_) return;
    // The duration ends here, so call this once the request is over.
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - entry.started);
    const double millis = static_cast<double>(micros.count()) / 1000.0;
    // The client address is one the server canonicalised, or a forwarded hop it could not read,
    // kept to printable ASCII like the path.
    const std::string client =
        entry.clientAddress.empty() ? std::string("-") : printablePath(entry.clientAddress);

    std::string line;
    if (logFormat() == LogFormat::Json) {
        char duration[32];
        // Whole microseconds survive in JSON: 1234 becomes 1.234, while the text form shows 1.2ms.
        std::snprintf(duration, sizeof duration, "%.3f", millis);
        line = "{\"time\":\"" + logTimestamp() + "\",\"level\":\"info\",\"listener\":\"";
        line += jsonText(entry.listener);
        line += "\",\"request_id\":\"";
        line += jsonText(entry.requestId);
        line += "\",\"client\":\"" + jsonText(client) + "\",\"method\":\"";
        line += jsonText(entry.method);
        line += "\",\"route\":\"";
        line += jsonText(entry.route);
        line += "\",\"path\":\"";
        line += jsonText(entry.path);
        line += "\",\"status\":" + std::to_string(entry.status);
        line += ",\"bytes\":" + std::to_string(entry.bytes);
        line += ",\"duration_ms\":";
        line += duration;
        line += "}\n";
    } else {
        char duration[32];
        std::snprintf(duration, sizeof duration, "%.1fms", millis);
        line = logTimestamp();
        line += ' ';
        line += entry.listener;
        line += ' ';
        line += client;
        line += " \"";
        line += printablePath(entry.method);
        line += ' ';
        line += printablePath(entry.path);
        line += "\" ";
        line += std::to_string(entry.status);
        line += ' ';
        line += std::to_string(entry.bytes);
        line += "B ";
        line += duration;
        line += ' ';
        line += printablePath(entry.requestId);
        line += '\n';
    }

    // The line is built before the lock is taken, so threads wait only for the output itself, and
    // lines do not mix.
    std::lock_guard lock(mutex_);
    out_ << line << std::flush;
}

}  // namespace delivery

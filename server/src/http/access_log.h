#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace delivery {

// One line per request: time, listener, client address, method, path, status, body bytes and
// duration. Headers, bodies and query strings are never written, which keeps tokens, passwords
// and the JSON carried in the "provincia" and "foto" headers out of the log.
class AccessLog {
public:
    explicit AccessLog(std::ostream& out, bool enabled = true) : out_(out), enabled_(enabled) {}

    using Clock = std::chrono::steady_clock;

    // `method` and `path` as sent ("-" when the request could not be read that far); `bytes`
    // counts the body bytes sent; `started` is when the request's first byte was read.
    void write(std::string_view listener, std::string_view clientAddress, std::string_view method,
               std::string_view path, int status, std::uint64_t bytes, Clock::time_point started);

    // A request path as it may appear in a log line: printable ASCII kept, anything else
    // (line breaks included) written as \xNN, and cut after 200 bytes.
    static std::string printablePath(std::string_view path);

private:
    std::ostream& out_;
    bool enabled_;
    std::mutex mutex_;
};

}  // namespace delivery

#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>

namespace delivery {

// One line per request: time, listener, client address, method, path, status, body bytes,
// duration and request id; in JSON (LogFormat::Json) the route that took it and the level too.
// Headers, bodies and query strings are never written, which keeps tokens, passwords and the
// JSON carried in the "provincia" and "foto" headers out of the log.
class AccessLog {
public:
    explicit AccessLog(std::ostream& out, bool enabled = true) : out_(out), enabled_(enabled) {}

    using Clock = std::chrono::steady_clock;

    struct Entry {
        std::string_view listener;
        std::string_view clientAddress;
        std::string_view method;  // as sent; "-" when the request could not be read that far
        std::string_view path;    // likewise
        std::string_view route;   // routeLabel()
        int status = 0;
        std::uint64_t bytes = 0;    // body bytes sent
        Clock::time_point started;  // when the request's first byte was read
        std::string_view requestId;
    };
    void write(const Entry& entry);

    // A request path as it may appear in a log line: printable ASCII kept, anything else
    // (line breaks included) written as \xNN, and cut after 200 bytes.
    static std::string printablePath(std::string_view path);

private:
    std::ostream& out_;
    bool enabled_;
    std::mutex mutex_;
};

}  // namespace delivery

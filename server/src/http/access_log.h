#pragma once

#include <httplib.h>

#include <chrono>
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

    void requestStarted();
    void write(std::string_view listener, const httplib::Request& req,
               const httplib::Response& res);

    // A request path as it may appear in a log line: printable ASCII kept, anything else
    // (line breaks included) written as \xNN, and cut after 200 bytes.
    static std::string printablePath(std::string_view path);

private:
    std::ostream& out_;
    bool enabled_;
    std::mutex mutex_;
};

}  // namespace delivery

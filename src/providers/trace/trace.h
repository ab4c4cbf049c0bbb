#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "providers/json/json.h"

namespace delivery::trace {

// Where a line goes: trace lines and top-level errors to standard output, developer-log lines
// to the developer log (standard error, tagged).
enum class Channel { Stdout, DevLog };

// Writes one trace line to standard output, unchanged. Every line, developer-log lines too,
// leaves through one writer thread in exactly the order it was written: the call returns once
// the line is handed over, also while a reader of the stream lags behind, and the process's end
// writes whatever is still queued (see flush()).
void line(std::string_view text);
// The same, taking the text over instead of copying it (a line may run to megabytes).
void line(std::string&& text);
void line(const char* text);
// Writes the text form of a value; "password" and "token" entries never appear.
void value(const Json& value);
// Writes the text form of a list of texts (a list holds no entry to leave out).
void texts(const std::vector<std::string>& list);
// Writes one developer-log line.
void devLog(std::string_view text);
void devLogValue(const Json& value);

// Waits until every line written so far has reached its stream; false when the stream took
// nothing for `patience` (a reader that reads nothing). The process's end does this itself, with
// five seconds' patience.
bool flush(std::chrono::milliseconds patience);

// Replaces the destination of every line until the returned guard is destroyed. Tests use it
// to read what the application writes.
class Capture {
public:
    using Sink = std::function<void(Channel, std::string_view)>;
    explicit Capture(Sink sink);
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

private:
    Sink previous_;
};

}  // namespace delivery::trace

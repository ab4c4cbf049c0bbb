#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "providers/json/json.h"

namespace delivery::trace {

// Where a line goes: trace lines and top-level errors to standard output, developer-log lines
// to the developer log (standard error, tagged).
enum class Channel { Stdout, DevLog };

// Writes one trace line to standard output, unchanged.
void line(std::string_view text);
// Writes the text form of a value; "password" and "token" entries never appear.
void value(const Json& value);
// Writes one developer-log line.
void devLog(std::string_view text);
void devLogValue(const Json& value);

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

#pragma once

#include <string>
#include <string_view>

namespace delivery {

// How the server writes its lines about requests (the access log and the error lines): text as
// people read it, or one JSON object a line for a log collector (--log-format).
enum class LogFormat { Text, Json };

// Set once at start, before any request.
void setLogFormat(LogFormat format);
LogFormat logFormat();

// The time of a log line: UTC, to the millisecond ("2026-01-31T12:00:00.123Z").
std::string logTimestamp();

// Writes a line about a failure on standard error, naming the request it happened to (its
// requestId; empty for none). The text must hold no secret; in JSON it is escaped.
void writeErrorLine(std::string_view requestId, std::string_view text);

}  // namespace delivery

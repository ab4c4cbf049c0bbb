#pragma once

#include <chrono>
#include <exception>
#include <string_view>

#include "http/http_message.h"

namespace delivery {

// How long a client is asked to wait before trying again after a 503.
inline constexpr std::chrono::seconds kUnavailableRetryAfter{2};

// The reply to a request whose handling threw `error`, which is also reported on standard error:
//  - TemporarilyUnavailable (the database is out of reach): 503 with Retry-After, nothing of the
//    request having been stored. An outage fails every request, so such notes are written at
//    most once every few seconds, with the count of those left out;
//  - anything else: 500, each one reported.
// The reply never holds any text of the failure.
// `requestId` names the request in the report.
Response failureReply(std::exception_ptr error, std::string_view path, std::string_view requestId);

// The same report on standard error, for a failure after the reply has begun; returns the status
// the reply would have had.
int reportFailure(std::exception_ptr error, std::string_view path, std::string_view requestId);

// 503 with Retry-After: the database is out of reach for now.
Response unavailableReply();

}  // namespace delivery

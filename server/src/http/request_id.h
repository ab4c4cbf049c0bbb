#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.h"

namespace delivery {

// The id a request is known by in the reply (X-Request-ID), the access log and every error line
// about it: the X-Request-ID a trusted proxy sent (nginx's $request_id), so that the proxy's log
// and ours name the same request alike, when it is a plain token of at most 64 letters, digits,
// '.', '_' or '-'; otherwise, and for any other peer, one made here. A client never chooses it.
std::string requestIdOf(std::string_view peerAddress, const Headers& headers,
                        const std::vector<std::string>& trustedProxies);

// A new id: 32 hexadecimal digits, random, as nginx makes them.
std::string newRequestId();

}  // namespace delivery

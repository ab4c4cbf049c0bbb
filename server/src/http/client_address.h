#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.h"

namespace delivery {

// The address a request counts as coming from: the peer's, or, when the peer is one of the
// trusted proxies, the last hop of its X-Forwarded-For header (the address the proxy itself
// saw; earlier hops are whatever the client wrote and are never believed).
std::string clientAddressOf(std::string_view peerAddress, const Headers& headers,
                            const std::vector<std::string>& trustedProxies);

// The canonical text of an IPv4 or IPv6 address, or "" when `text` is none.
std::string canonicalAddress(std::string_view text);

}  // namespace delivery

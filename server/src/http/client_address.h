#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.h"

namespace delivery {

// The address a request counts as coming from: the peer's, or, when the peer is one of the
// trusted proxies, the last hop of its X-Forwarded-For header (the address the proxy itself
// saw; earlier hops are whatever the client wrote and are never believed). A last hop may carry
// a port ("192.0.2.7:1234", "[2001:db8::1]:443"), which is dropped. A last hop that is no
// address at all ("unknown", a name) stands for itself, in brackets so that it never reads as
// an address: such clients are told apart by what the proxy wrote, never lumped in with the
// proxy's own address. Without a hop (the proxy sent no header), the request is the proxy's.
std::string clientAddressOf(std::string_view peerAddress, const Headers& headers,
                            const std::vector<std::string>& trustedProxies);

// Whether the peer is one of the trusted proxies.
bool isTrustedProxy(std::string_view peerAddress, const std::vector<std::string>& trustedProxies);

// The canonical text of an IPv4 or IPv6 address, or "" when `text` is none.
std::string canonicalAddress(std::string_view text);

// The canonical text of a forwarded hop, which may carry a port: "a.b.c.d:port",
// "[v6]:port", "[v6]", or a bare address. "" when it is none of these.
std::string canonicalHop(std::string_view hop);

// What the limits count a client by: an IPv4 address on its own, an IPv6 address by its /64
// (the network of one machine or household, within which an address costs nothing to change),
// as "2001:db8:1:2::/64". Anything else is its own key.
std::string clientNetworkOf(std::string_view clientAddress);

}  // namespace delivery

#pragma once

#include <optional>

#include "http_types.h"

namespace delivery::http {

// How many redirect replies in a row a call follows; one more fails it.
inline constexpr int kMaxRedirects = 5;

// The request to send next when `reply` redirects `request`: a 301, 302, 303, 307 or 308 reply
// with a Location, resolved against the request's URL. A POST that a 301, 302 or 303 turns into
// a GET goes without its body and without the headers that described it (Content-Type,
// Content-Length and the like), so no server waits for a body that never comes; a 307 or 308
// repeats the request, body and all. A request that leaves its origin (scheme, host, port) loses
// its Authorization for the rest of the way. Nothing for any other reply.
//
// Throws TransportError when the Location is no http or https URL, and when it would take a
// request made over https to plain http: the request (a login's password, say) would go out in
// clear, so it is never sent.
std::optional<HttpRequest> redirectedRequest(const HttpRequest& request, const HttpResponse& reply);

}  // namespace delivery::http

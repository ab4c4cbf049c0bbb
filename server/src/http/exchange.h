#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "http/http_message.h"
#include "http/responder.h"
#include "http/router.h"

namespace delivery {

// One request on its way through a router, from its head to its reply, without any I/O: the
// listener reads and writes, this decides. The fuzz targets drive it from memory the same way.
class Exchange {
public:
    Exchange(const Router& router, Request request);
    ~Exchange();
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;

    // Called once the head is read. A reply means: answer at once, without reading the body
    // (an unknown route, a body larger than the route's limit). `contentLength` is the
    // announced length, nullopt for a chunked body or none.
    std::optional<Response> begin(std::optional<std::uint64_t> contentLength);
    // The route's body limit, for chunked bodies: past it the listener answers tooLarge().
    std::uint64_t bodyLimit() const;
    // Body bytes as they arrive (valid during the call only). `next` is answered once more may
    // be read, at once or later from another thread; false: the reply is decided, stop reading
    // (finish(false, ...)).
    void body(std::string_view bytes, ReadMore next);
    // The body ended (complete) or was cut short; the reply comes through `respond`.
    void finish(bool complete, Responder respond);

    Response tooLarge() const;
    const Request& request() const { return request_; }
    // The route that took the request; null before begin() and when none did.
    const Route* route() const { return route_; }
    bool isHead() const { return request_.method == "HEAD"; }

private:
    const Router& router_;
    Request request_;
    const Route* route_ = nullptr;
    std::unique_ptr<BodySink> sink_;
    bool bodyRefused_ = false;
    std::optional<Response> failure_;  // the body sink threw: the reply to give
};

// "413 Payload Too Large" and the rest: a JSON error envelope for a status the listener itself
// decides, closing the connection when a body is left unread.
Response listenerRefusal(int status, bool closeConnection);

}  // namespace delivery

/*
 * Carries one request from its head to its reply. begin() picks the route and may refuse at once,
 * body() feeds the route's sink or, without one, gathers the bytes in the request, and finish()
 * hands the outcome to the responder. What goes wrong in body() is only remembered, in failure_
 * and bodyRefused_, so finish() must still be called after body() has answered false.
 */
#include "http/exchange.h"

#include "http/failure_reply.h"
#include "http/json_reply.h"

namespace delivery {

namespace {

// A route that throws has failed its request: 503 when the database is out of reach, 500
// otherwise, with the failure on standard error and never in the reply. A body is left unread,
// so the connection closes.
Response failedMidway(const Request& request) {
    // current_exception() is null outside a catch block, and rethrowing a null pointer is
    // undefined, so this helper may only be called from one.
    Response response = failureReply(std::current_exception(), request.path, request.requestId);
    response.closeConnection = true;
    return response;
}

}  // namespace

Response listenerRefusal(int status, bool closeConnection) {
    Response response = errorReply(status);
    response.closeConnection = closeConnection;
    return response;
}

Exchange::Exchange(const Router& router, Request request)
    : router_(router), request_(std::move(request)) {}

Exchange::~Exchange() = default;

std::optional<Response> Exchange::begin(std::optional<std::uint64_t> contentLength) {
    const auto match = router_.find(request_.method, request_.path);
    if (!match.route) {
        Response refusal = listenerRefusal(match.pathKnown ? 405 : 404, false);
        return refusal;
    }
    route_ = match.route;
    // Only an announced length can be refused here; a chunked body comes as nullopt and is
    // measured as it arrives. The limit itself is allowed: with 1000, a length of 1000 passes and
    // 1001 gets 413.
    if (contentLength && *contentLength > route_->maxBodyBytes) return tooLarge();
    if (route_->bodyStream) {
        try {
            sink_ = route_->bodyStream(request_);
        } catch (...) {
            return failedMidway(request_);
        }
    }
    return std::nullopt;
}

std::uint64_t Exchange::bodyLimit() const { return route_ ? route_->maxBodyBytes : 0; }

Response Exchange::tooLarge() const {
    Response response = route_ && !route_->tooLargeMessage.empty()
                            ? errorReply(413, route_->tooLargeMessage)
                            : errorReply(413);
    response.closeConnection = true;
    return response;
}

void Exchange::body(std::string_view bytes, ReadMore next) {
    if (bodyRefused_ || !route_) return next(false);
    if (sink_) {
        try {
            // A refusal ends the reading: finish() then hears that the body is incomplete.
            sink_->write(bytes, next);
        } catch (...) {
            // Kept for finish(), which has the responder. Dropping the sink here means that
            // finish() cannot end it as if the writes had gone well.
            failure_ = failedMidway(request_);
            sink_.reset();
            bodyRefused_ = true;
            next(false);
        }
        return;
    }
    // Tested before appending, so the stored body never exceeds the limit: with 900 of 1000 bytes
    // held, a piece of 100 is kept and one of 101 is refused whole.
    if (request_.body.size() + bytes.size() > route_->maxBodyBytes) {
        bodyRefused_ = true;
        return next(false);
    }
    request_.body.append(bytes);
    next(true);
}

void Exchange::finish(bool complete, Responder respond) {
    if (!route_) return respond(listenerRefusal(404, false));
    const bool head = isHead();
    // Sinks and handlers may answer after finish() has returned, so this captures copies and
    // nothing of the exchange itself.
    Responder answer([respond, head](Response response) {
        if (head) response.omitBody();
        respond(std::move(response));
    });
    // Goes before the bodyRefused_ test: a sink that threw has set both, and would otherwise be
    // answered with 413.
    if (failure_) return answer(std::move(*failure_));
    try {
        if (sink_) {
            auto sink = std::move(sink_);
            sink->finish(complete && !bodyRefused_, answer);
            return;
        }
        // Goes before the test of `complete`: a body refused for its size is also cut short, and
        // must get 413 instead of 400.
        if (bodyRefused_) return answer(tooLarge());
        if (!complete) return answer(listenerRefusal(400, true));
        route_->handler(request_, answer);
    } catch (...) {
        answer(failureReply(std::current_exception(), request_.path, request_.requestId));
    }
}

}  // namespace delivery

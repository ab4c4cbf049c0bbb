/*
 * Checks and completes a request once, then repeats exchanges until a reply is final. Each round
 * of send() awaits transmit() and hands the reply to redirectedRequest(), which yields either the
 * next request or nothing, in which case the reply goes to the caller. Later rounds skip
 * prepare(), since a follow-up is a copy of an already checked request with headers at most
 * removed.
 */
#include "http_client.h"

#include <string>

#include "media_type.h"
#include "providers/errors/errors.h"
#include "redirects.h"

namespace delivery::http {
namespace {

void checkHeader(const std::string& name, const std::string& value) {
    if (name.empty()) throw errors::FormatError("Invalid HTTP header field name: empty");
    for (const char c : name) {
        if (!isTokenChar(c))
            throw errors::FormatError("Invalid HTTP header field name: \"" + name + "\"");
    }
    // The value itself is not quoted in the message: it may be a session token.
    for (std::size_t i = 0; i < value.size(); ++i) {
        // The cast makes bytes above 0x7F count as positive where char is signed, so the message
        // says 195 rather than -61.
        const auto c = static_cast<unsigned char>(value[i]);
        if ((c < 0x20 && c != '\t') || c > 0x7F) {
            throw errors::FormatError("Invalid HTTP header field value for \"" + name +
                                      "\": byte " + std::to_string(c) + " at position " +
                                      std::to_string(i));
        }
    }
}

}  // namespace

void HttpClient::prepare(HttpRequest& request) {
    for (const auto& [name, value] : request.headers.entries()) checkHeader(name, value);

    if (request.method == HttpRequest::Method::Get) {
        request.textBody.reset();
        request.streamBody.reset();
        return;
    }
    // A stream body's content type stays exactly as the caller set it.
    if (!request.textBody) return;
    // Text bodies travel as UTF-8 and say so, keeping the header name as the caller wrote it.
    const auto contentType = request.headers.get("content-type");
    if (!contentType) {
        request.headers.set("content-type", "text/plain; charset=utf-8");
        return;
    }
    // A malformed content type throws FormatError here, before anything is sent; a charset already
    // present is kept, whatever its value.
    const MediaType type = parseMediaType(*contentType);
    if (!type.parameter("charset"))
        request.headers.set("content-type", *contentType + "; charset=utf-8");
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
    prepare(request);
    for (int redirects = 0;; ++redirects) {
        // A redirect that keeps the body shares the same stream object, which the previous
        // exchange may have read already.
        if (request.streamBody && redirects > 0) request.streamBody->rewind();
        HttpResponse reply = co_await transmit(request);
        std::optional<HttpRequest> next = redirectedRequest(request, reply);
        if (!next) co_return reply;
        // Tested only after a further redirect has arrived: with a limit of 5, five are followed
        // and the reply to the sixth request throws if it redirects again.
        if (redirects == kMaxRedirects) {
            throw errors::TransportError("More than " + std::to_string(kMaxRedirects) +
                                         " redirects in a row");
        }
        request = std::move(*next);
    }
}

}  // namespace delivery::http

#pragma once

#include <qcoro/qcorotask.h>

#include "http_types.h"

namespace delivery::http {

// The application's HTTP client. send() applies the rules every request obeys before any
// byte leaves: header names and values are checked (values only from space to 0x7F, and tab,
// which is also what keeps line breaks out of the header block), and a text body's
// "application/json" content type gains "; charset=utf-8". Transports implement transmit().
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // Sends the request on a fresh connection and yields the whole reply, following up to
    // kMaxRedirects redirects (see redirectedRequest()). Throws FormatError for a refused header
    // before sending, TransportError when no whole reply arrives.
    QCoro::Task<HttpResponse> send(HttpRequest request);

    // Fails every request under way with OperationCancelled. Used at shutdown, while the
    // objects that wait for the replies still exist.
    virtual void abortAll() = 0;

    // Checks and completes a request as send() does, without sending it.
    static void prepare(HttpRequest& request);

protected:
    // One exchange: the request as it is, the reply as it comes, redirects included.
    virtual QCoro::Task<HttpResponse> transmit(HttpRequest request) = 0;
};

}  // namespace delivery::http

/*
 * Works out the next request of a redirect chain and sends nothing itself. A single CURLU handle
 * carries the work: it first takes the request's URL, whose origin and scheme are noted, and then
 * the Location, which libcurl resolves against what the handle holds. The later checks and the
 * header stripping compare the handle's new state with those notes, so the order of the steps
 * matters.
 */
#include "redirects.h"

#include <array>
#include <memory>
#include <string_view>

#include "curl_library_internal.h"

#include "providers/errors/errors.h"
#include "text/ascii_case.h"

namespace delivery::http {
namespace {

// Headers that describe a body; a request that loses its body loses them too.
constexpr std::array<std::string_view, 8> kBodyHeaders{
    "Content-Type",     "Content-Length", "Content-Encoding", "Content-Language",
    "Content-Location", "Digest",         "Last-Modified",    "Transfer-Encoding"};

struct UrlDeleter {
    void operator()(CURLU* url) const { curlApi().url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlDeleter>;

// A part that is absent and one that cannot be read both give an empty string. libcurl allocates
// the text, so it is copied and handed back to libcurl's own free.
std::string part(CURLU* url, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curlApi().url_get(url, which, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curlApi().free(text);
    return out;
}

// Scheme, host and port, the port filled in from the scheme when the URL names none.
std::string originOf(CURLU* url) {
    // Lower case and a filled-in port make equal origins compare equal: over https, "Shop" without
    // a port and "shop:443" both end in "shop:443".
    return text::asciiLower(part(url, CURLUPART_SCHEME)) + "://" +
           text::asciiLower(part(url, CURLUPART_HOST)) + ":" +
           part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

bool followed(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

std::optional<HttpRequest> redirectedRequest(const HttpRequest& request,
                                             const HttpResponse& reply) {
    if (!followed(reply.status)) return std::nullopt;
    const std::optional<std::string> location = reply.headers.get("location");
    if (!location) return std::nullopt;

    // The Location is not quoted in errors: it comes from the reply.
    Url url(curlApi().url());
    if (!url || curlApi().url_set(url.get(), CURLUPART_URL, request.url.c_str(), 0) != CURLUE_OK) {
        throw errors::TransportError("Cannot follow a redirect from this URL");
    }
    // Both notes must be taken before the Location is set, which overwrites the handle's URL.
    const std::string from = originOf(url.get());
    const bool fromTls = text::asciiLower(part(url.get(), CURLUPART_SCHEME)) == "https";
    // A relative Location keeps what it does not name: "z" against the path "/x/y" gives "/x/z" on
    // the same host.
    if (curlApi().url_set(url.get(), CURLUPART_URL, location->c_str(),
                          CURLU_URLENCODE | CURLU_ALLOW_SPACE) != CURLUE_OK) {
        throw errors::TransportError("Redirect to a Location that is not a URL");
    }
    const std::string scheme = text::asciiLower(part(url.get(), CURLUPART_SCHEME));
    // libcurl's URL parser also accepts other schemes it supports, such as ftp.
    if (scheme != "http" && scheme != "https") {
        throw errors::TransportError("Redirect to a URL that is neither http nor https");
    }
    if (fromTls && scheme != "https") {
        throw errors::TransportError("Redirect from https to plain http refused");
    }

    // The copy shares the body stream, read position included, so a repeated POST needs rewind()
    // before it is read again.
    HttpRequest next = request;
    next.url = part(url.get(), CURLUPART_URL);
    const bool becomesGet = request.method == HttpRequest::Method::Post &&
                            (reply.status == 301 || reply.status == 302 || reply.status == 303);
    if (becomesGet) {
        next.method = HttpRequest::Method::Get;
        next.textBody.reset();
        next.streamBody.reset();
        for (std::string_view name : kBodyHeaders) next.headers.remove(name);
    }
    // Any one difference counts: http to https on the same host moves from port 80 to 443 and
    // drops the header.
    if (originOf(url.get()) != from) next.headers.remove("Authorization");
    return next;
}

}  // namespace delivery::http

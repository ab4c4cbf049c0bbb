/*
 * Turns the bytes of one request into reply bytes by the steps a listener would take, and splits
 * such replies again for checking. The head is cut into request line and fields first, then an
 * Exchange is begun, fed the decoded body in pieces and finished, in that order; refusals and
 * early answers leave the path sooner. Work that lands on other threads is waited for through
 * promises, so the caller sees one blocking call. Replies leave through one lambda that both
 * serializes and logs them.
 */
#include "in_memory_server.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>

#include "http/exchange.h"
#include "http/json_reply.h"

namespace fuzzing {

namespace {

using delivery::Exchange;
using delivery::Request;
using delivery::Response;

constexpr size_t kMaxHeaderBytes = 16 * 1024;
constexpr size_t kMaxHeaderFields = 100;
// The largest piece handed to an exchange at once: a body of 150000 bytes goes in as 65536, 65536
// and 18928.
constexpr size_t kPiece = 64 * 1024;

// Aborting, rather than throwing, lets no handler swallow the failure, and a fuzzer records the
// input that caused it.
[[noreturn]] void malformed(const char* what) {
    std::fprintf(stderr, "malformed reply: %s\n", what);
    std::abort();
}

// The emptiness test is needed because all_of holds for an empty range, which would let a header
// line such as ": x" through.
bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return c > 0x20 && c < 0x7f &&
               std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
    });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The head carries the full Content-Length even when the body is omitted, so a reader cannot take
// the length as proof that a body follows.
std::string serialized(const Response& response, bool close) {
    std::string bytes = "HTTP/1.1 " + std::to_string(response.status) + " -\r\n";
    for (const auto& [name, value] : response.headers) bytes += name + ": " + value + "\r\n";
    bytes += "Content-Length: " + std::to_string(response.bodyLength()) + "\r\n";
    if (close) bytes += "Connection: close\r\n";
    bytes += "\r\n";
    if (response.bodyOmitted() || response.status == 304) return bytes;
    if (const auto* file = response.file()) {
        std::string content(response.bodyLength(), '\0');
        const ssize_t got = ::pread(file->fd(), content.data(), content.size(),
                                    static_cast<off_t>(response.fileOffset()));
        // pread may give fewer bytes than asked, or -1. The buffer shrinks to what was read, so no
        // padding zeros pass for file content; after an error the body is empty.
        content.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return bytes + content;
    }
    if (auto* source = response.source()) {
        std::string content;
        while (content.size() < response.bodyLength()) {
            // A piece may be read on the storage queue: waited for here.
            std::promise<std::string> read;
            auto piece = read.get_future();
            source->read(response.fileOffset() + content.size(),
                         response.bodyLength() - content.size(),
                         [&read](std::string given, std::exception_ptr error) {
                             // An error becomes an empty piece, which ends the loop below just as
                             // the end of the data does. The promise is captured by reference,
                             // which holds because get() waits before it goes out of scope.
                             read.set_value(error ? std::string() : std::move(given));
                         });
            const std::string got = piece.get();
            // Without this stop, a source that ends before bodyLength() would be asked for the
            // same offset forever.
            if (got.empty()) break;
            content += got;
        }
        return bytes + content;
    }
    return bytes + std::string(response.text());
}

// Decodes a chunked body into `out`, at most `limit` bytes. nullopt: malformed or cut short;
// false inside: over the limit.
std::optional<bool> dechunk(std::string_view body, std::uint64_t limit, std::string& out) {
    // One chunk per turn. "5\r\nhello\r\n0\r\n" reads size 5, appends "hello", skips its line end,
    // then meets size 0 and returns true.
    for (;;) {
        const size_t lineEnd = body.find("\r\n");
        if (lineEnd == std::string_view::npos) return std::nullopt;
        std::string_view sizeText = body.substr(0, lineEnd);
        // Drops a chunk extension: "5;x=1" counts as "5". Without a semicolon, find gives npos and
        // the text stays whole.
        sizeText = sizeText.substr(0, sizeText.find(';'));
        std::uint64_t size = 0;
        const auto [end, error] =
            std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size, 16);
        // The digits must fill the whole text: "0x5" stops at the x and is malformed, as is an
        // empty size.
        if (error != std::errc() || end != sizeText.data() + sizeText.size()) return std::nullopt;
        body.remove_prefix(lineEnd + 2);
        if (size == 0) return true;  // trailers are ignored
        // Tested before the data is looked for, so a chunk that announces too much is over the
        // limit even when its bytes are cut off. With limit 10 and 8 bytes decoded, a chunk of 2
        // passes and one of 3 does not.
        if (out.size() + size > limit) return false;
        if (body.size() < size + 2 || body.substr(size, 2) != "\r\n") return std::nullopt;
        out.append(body.substr(0, size));
        body.remove_prefix(size + 2);
    }
}

}  // namespace

InMemoryServer::InMemoryServer(const delivery::Router& router, delivery::AccessLog& log,
                               std::string name)
    : router_(router), log_(log), name_(std::move(name)) {}

std::string InMemoryServer::serve(std::string_view input) {
    const auto started = delivery::AccessLog::Clock::now();
    Request request;
    std::string output;
    // The method stays empty until the request line has been accepted, so earlier refusals are
    // logged with "-" for method and path. Appending to output keeps an interim 100 Continue ahead
    // of the reply.
    const auto answer = [&](const Response& response, bool close) {
        output += serialized(response, close);
        log_.write({.listener = name_,
                    .clientAddress = "127.0.0.1",
                    .method = request.method.empty() ? "-" : request.method,
                    .path = request.method.empty() ? "-" : request.path,
                    .route = "-",
                    .status = response.status,
                    .bytes = response.bodyOmitted() ? 0 : response.bodyLength(),
                    .started = started,
                    .requestId = "fuzz"});
        return output;
    };
    const auto refuse = [&](int status) {
        return answer(delivery::listenerRefusal(status, true), true);
    };

    // A request cut before the end of its head gets no reply, as on a socket that times out.
    const size_t headEnd = input.find("\r\n\r\n");
    if (headEnd == std::string_view::npos) return {};
    // The four bytes of the closing blank line count too: a head of exactly 16384 bytes still
    // passes.
    if (headEnd + 4 > kMaxHeaderBytes) return refuse(431);
    // Keeps the line end of the last field, so the field loop finds "\r\n" for each line and its
    // remove_prefix stays in range. With no fields, nothing is left and the loop does not run.
    std::string_view head = input.substr(0, headEnd + 2);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    head.remove_prefix(lineEnd + 2);

    const size_t firstSpace = requestLine.find(' ');
    const size_t lastSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || firstSpace == lastSpace) return refuse(400);
    const std::string_view method = requestLine.substr(0, firstSpace);
    const std::string_view target = requestLine.substr(firstSpace + 1, lastSpace - firstSpace - 1);
    const std::string_view version = requestLine.substr(lastSpace + 1);
    // The method ends at the first space and the version starts after the last, so any extra space
    // lands in the target: "GET /a b HTTP/1.1" gives "/a b" and is refused.
    if (!isToken(method) || target.empty() || target.find(' ') != std::string_view::npos ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return refuse(400);
    }
    for (const unsigned char c : target) {
        if (c <= 0x20 || c == 0x7f) return refuse(400);
    }
    request.method = std::string(method);
    request.target = std::string(target);
    // The path ends at the query or fragment: "/a?b#c" gives "/a". With neither, npos keeps the
    // whole target.
    request.path = request.target.substr(0, request.target.find_first_of("?#"));
    request.clientAddress = "127.0.0.1";
    request.clientNetwork = "127.0.0.1";

    while (!head.empty()) {
        const size_t end = head.find("\r\n");
        const std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 2);
        const size_t colon = line.find(':');
        // A space before the colon makes the name no token, so "Host : x" is refused rather than
        // trimmed.
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return refuse(400);
        const std::string_view value = trimmed(line.substr(colon + 1));
        for (const unsigned char c : value) {
            if ((c < 0x20 && c != '\t') || c == 0x7f) return refuse(400);
        }
        if (request.headers.size() >= kMaxHeaderFields) return refuse(431);
        request.headers.add(std::string(line.substr(0, colon)), std::string(value));
    }

    const std::string* lengthText = request.headers.find("Content-Length");
    const std::string* encoding = request.headers.find("Transfer-Encoding");
    // Two framings could place the end of the body differently, so neither is preferred.
    if (lengthText && encoding) return refuse(400);
    std::optional<std::uint64_t> length;
    if (lengthText) {
        std::uint64_t value = 0;
        const auto [end, error] =
            std::from_chars(lengthText->data(), lengthText->data() + lengthText->size(), value);
        // The number must fill the whole value: "12a", "-1", an empty value and one too large for
        // 64 bits all get 400.
        if (error != std::errc() || end != lengthText->data() + lengthText->size()) {
            return refuse(400);
        }
        length = value;
    }
    const bool chunked = encoding != nullptr;
    if (chunked && !delivery::equalsIgnoringAsciiCase(*encoding, "chunked")) return refuse(400);
    const bool expectsContinue = request.headers.has("Expect");

    Exchange exchange(router_, request);
    // A chunked body has no length known in advance, so its limit is enforced while decoding
    // instead. An early answer closes the connection when body bytes would remain unread on it.
    if (auto early = exchange.begin(chunked ? std::nullopt : length)) {
        const bool bodyLeft = chunked || (length && *length > 0);
        return answer(*early, bodyLeft);
    }
    const std::string_view rest = input.substr(headEnd + 4);
    bool complete = true;
    if ((chunked || (length && *length > 0)) && expectsContinue) {
        // Comes after begin(), so a request already refused is not invited to send its body.
        output += "HTTP/1.1 100 Continue\r\n\r\n";
    }
    std::string decoded;
    std::string_view body;
    if (chunked) {
        // Three outcomes: over the limit answers at once, without finish(); malformed or cut short
        // still passes on the chunks decoded so far, marked incomplete; otherwise the body is
        // whole.
        const auto outcome = dechunk(rest, exchange.bodyLimit(), decoded);
        if (outcome && !*outcome) return answer(exchange.tooLarge(), true);
        complete = outcome.has_value();
        body = decoded;
    } else if (length) {
        // With Content-Length 10, four bytes present give a body of four and an incomplete
        // request; fifteen give ten, and the other five are ignored.
        complete = rest.size() >= *length;
        body = rest.substr(0, static_cast<size_t>(std::min<std::uint64_t>(*length, rest.size())));
    }
    for (size_t offset = 0; offset < body.size(); offset += kPiece) {
        // A body sink may store a piece on the storage queue before it wants the next.
        std::promise<bool> more;
        auto wanted = more.get_future();
        exchange.body(body.substr(offset, kPiece),
                      delivery::ReadMore([&more](bool answer) { more.set_value(answer); }));
        // False means the exchange wants no more. The request is finished as incomplete, which
        // also closes the connection.
        if (!wanted.get()) {
            complete = false;
            break;
        }
    }
    // A route may answer from another thread (the password hashes run on a pool).
    std::promise<Response> promise;
    auto reply = promise.get_future();
    exchange.finish(complete, delivery::Responder([&promise](Response response) {
                        promise.set_value(std::move(response));
                    }));
    // Blocks until the responder is called, on whichever thread; the promise must stay in scope
    // until then.
    Response response = reply.get();
    return answer(response, !complete || response.closeConnection);
}

ParsedReply parseReply(const std::string& allBytes) {
    // An interim "100 Continue" (the answer to "Expect: 100-continue") precedes the reply.
    std::string bytes = allBytes;
    while (bytes.starts_with("HTTP/1.1 100 ") && bytes.find("\r\n\r\n") != std::string::npos) {
        bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    }
    ParsedReply reply;
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) malformed("no head");
    // The digits start after the nine characters of "HTTP/1.1 ". atoi gives 0 when there are none,
    // which the range check rejects.
    reply.status = std::atoi(bytes.c_str() + 9);
    if (reply.status < 100 || reply.status > 599) malformed("status");
    size_t line = bytes.find("\r\n") + 2;
    while (line < headEnd + 2) {
        const size_t end = bytes.find("\r\n", line);
        const size_t colon = bytes.find(':', line);
        // The search does not stop at the line end, so a colon found beyond it belongs to a later
        // line or the body.
        if (colon == std::string::npos || colon > end) malformed("header line");
        std::string name = bytes.substr(line, colon - line);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const size_t value = std::min(bytes.find_first_not_of(' ', colon + 1), end);
        // The multimap keeps repeated fields as separate entries, so a check can see duplicates.
        reply.headers.emplace(std::move(name), bytes.substr(value, end - value));
        line = end + 2;
    }
    reply.body = bytes.substr(headEnd + 4);
    return reply;
}

}  // namespace fuzzing

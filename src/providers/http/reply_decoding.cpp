#include "reply_decoding.h"

#include <array>
#include <optional>
#include <string>

#include "media_type.h"
#include "providers/errors/errors.h"
#include "providers/json/simd_reader.h"
#include "text/ascii_case.h"
#include "text/utf8.h"

namespace delivery::http {
namespace {

// Registered names of US-ASCII, compared without regard to case. ISO-8859-1 needs no list:
// its names and every unknown name decode the same way.
constexpr std::array kAsciiNames = {"us-ascii",
                                    "ansi_x3.4-1968",
                                    "iso-ir-6",
                                    "ansi_x3.4-1986",
                                    "iso_646.irv:1991",
                                    "iso646-us",
                                    "us",
                                    "ibm367",
                                    "cp367",
                                    "csascii",
                                    "ascii"};

}  // namespace

Charset charsetFor(std::string_view name) {
    if (text::equalsIgnoringAsciiCase(name, "utf-8")) return Charset::Utf8;
    for (const char* n : kAsciiNames) {
        if (text::equalsIgnoringAsciiCase(name, n)) return Charset::Ascii;
    }
    return Charset::Latin1;  // the named aliases and every unknown name alike
}

void checkUtf8(std::string_view bytes) {
    if (const auto offset = text::firstInvalidUtf8(bytes)) {
        throw errors::FormatError("Invalid UTF-8 byte (at offset " + std::to_string(*offset) + ")");
    }
}

namespace {

Charset replyCharset(const HttpResponse& reply) {
    Charset charset = Charset::Latin1;
    if (const auto contentType = reply.headers.get("content-type")) {
        const MediaType type = parseMediaType(*contentType);
        if (const auto name = type.parameter("charset")) charset = charsetFor(*name);
    }
    return charset;
}

void checkAscii(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) > 0x7F) {
            throw errors::FormatError("Invalid US-ASCII byte (at offset " + std::to_string(i) +
                                      ")");
        }
    }
}

}  // namespace

std::string decodeReplyText(const HttpResponse& reply) {
    switch (replyCharset(reply)) {
        case Charset::Utf8:
            checkUtf8(reply.body);
            return reply.body;
        case Charset::Ascii:
            checkAscii(reply.body);
            return reply.body;
        case Charset::Latin1:
            break;
    }
    return text::latin1ToUtf8(reply.body);
}

namespace {

// The charset rules for a JSON body, with the reader of each kind of value: `readFast` reads
// a UTF-8 body where it lies with simdjson, or steps aside; `read` parses UTF-8 text.
template <typename Value, typename ReadFast, typename Read>
Value decodeJsonBody(const HttpResponse& reply, ReadFast readFast, Read read) {
    switch (replyCharset(reply)) {
        case Charset::Utf8:
            // simdjson checks the encoding as it parses. Only a body it refuses is checked on
            // its own, so that a fault is named as before, and parsed by the exact parser.
            if (std::optional<Value> value = readFast(reply.body)) return std::move(*value);
            checkUtf8(reply.body);
            return Value(json::parseExact(reply.body));
        case Charset::Ascii:
            checkAscii(reply.body);
            return read(reply.body);
        case Charset::Latin1:
            break;
    }
    return read(text::latin1ToUtf8(reply.body));
}

}  // namespace

Json decodeReplyJson(const HttpResponse& reply) {
    return decodeJsonBody<Json>(
        reply,
        [](const std::string& body) {
            return json::readWithSimdjson(body, json::hasReadAheadRoom(body));
        },
        [](const std::string& text) { return json::parse(text); });
}

json::Document decodeReplyDocument(const HttpResponse& reply) {
    return decodeJsonBody<json::Document>(
        reply, [](const std::string& body) { return json::readDocumentFast(body); },
        [](const std::string& text) { return json::readDocument(text); });
}

}  // namespace delivery::http

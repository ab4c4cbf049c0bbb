#include "reply_decoding.h"

#include <array>

#include "media_type.h"
#include "providers/errors/errors.h"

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

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace

Charset charsetFor(std::string_view name) {
    if (equalsIgnoringCase(name, "utf-8")) return Charset::Utf8;
    for (const char* n : kAsciiNames) {
        if (equalsIgnoringCase(name, n)) return Charset::Ascii;
    }
    return Charset::Latin1;  // the named aliases and every unknown name alike
}

void checkUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    auto fail = [&] {
        throw errors::FormatError("Invalid UTF-8 byte (at offset " + std::to_string(i) + ")");
    };
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra;
        std::uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            fail();
        }
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) fail();
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) fail();
        i += extra + 1;
    }
}

std::string decodeReplyText(const HttpResponse& reply) {
    Charset charset = Charset::Latin1;
    if (const auto contentType = reply.headers.get("content-type")) {
        const MediaType type = parseMediaType(*contentType);
        if (const auto name = type.parameter("charset")) charset = charsetFor(*name);
    }
    switch (charset) {
        case Charset::Utf8:
            checkUtf8(reply.body);
            return reply.body;
        case Charset::Ascii:
            for (std::size_t i = 0; i < reply.body.size(); ++i) {
                if (static_cast<unsigned char>(reply.body[i]) > 0x7F) {
                    throw errors::FormatError("Invalid US-ASCII byte (at offset " +
                                              std::to_string(i) + ")");
                }
            }
            return reply.body;
        case Charset::Latin1:
            break;
    }
    return latin1ToUtf8(reply.body);
}

Json decodeReplyJson(const HttpResponse& reply) { return json::parse(decodeReplyText(reply)); }

}  // namespace delivery::http

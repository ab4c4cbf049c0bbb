/*
 * Parses a media type in one pass from left to right, without backtracking. parseMediaType()
 * drives a Scanner whose methods consume what they recognise and advance a common position; the
 * first mismatch throws with that position, so a partly filled result never reaches the caller.
 */
#include "media_type.h"

#include "http_types.h"
#include "providers/errors/errors.h"
#include "text/ascii_case.h"

namespace delivery::http {
namespace {

// Holds only a view, so the text must outlive the scanner. peek() does no bounds check: test
// atEnd() first.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    bool atEnd() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    void skipWhitespace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\t')) ++pos_;
    }
    void expect(char c) {
        if (atEnd() || peek() != c) fail();
        ++pos_;
    }
    std::string token() {
        const auto start = pos_;
        while (!atEnd() && isTokenChar(peek())) ++pos_;
        // An empty token is an error, which rejects "/json" and "text/".
        if (pos_ == start) fail();
        return std::string(text_.substr(start, pos_ - start));
    }
    std::string quoted() {
        expect('"');
        std::string out;
        while (true) {
            if (atEnd()) fail();
            char c = text_[pos_++];
            if (c == '"') return out;
            // A backslash makes the next character literal, so "a\"b" in quotes yields a"b; a
            // backslash at the very end of the text fails.
            if (c == '\\') {
                if (atEnd()) fail();
                c = text_[pos_++];
            }
            out += c;
        }
    }
    [[noreturn]] void fail() const {
        // The text is not quoted: it comes from a reply.
        throw errors::FormatError("Invalid media type at position " + std::to_string(pos_));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

std::optional<std::string> MediaType::parameter(std::string_view name) const {
    // When a parameter is repeated, the first one wins.
    for (const auto& [key, value] : parameters) {
        if (text::equalsIgnoringAsciiCase(key, name)) return value;
    }
    return std::nullopt;
}

MediaType parseMediaType(std::string_view text) {
    Scanner s(text);
    MediaType result;
    s.skipWhitespace();
    result.type = text::asciiLower(s.token());
    s.expect('/');
    result.subtype = text::asciiLower(s.token());
    s.skipWhitespace();
    // Every round needs a full name=value after its semicolon, so "text/html;" fails at position
    // 10.
    while (!s.atEnd()) {
        s.expect(';');
        s.skipWhitespace();
        std::string name = text::asciiLower(s.token());
        s.expect('=');
        // The atEnd() test guards peek(). A missing value then fails in token(), whereas an empty
        // quoted string is accepted as an empty value.
        std::string value = (!s.atEnd() && s.peek() == '"') ? s.quoted() : s.token();
        result.parameters.emplace_back(std::move(name), std::move(value));
        s.skipWhitespace();
    }
    return result;
}

}  // namespace delivery::http

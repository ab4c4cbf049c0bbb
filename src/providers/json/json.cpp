#include "json.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "providers/errors/errors.h"
#include "simd_reader.h"
#include "text/utf8.h"

namespace delivery::json {
namespace {

using DomParser = nlohmann::detail::json_sax_dom_parser<Json>;

// The library's message without its excerpt of the input ("last read: '...'", "parsing
// '...'"): a reply cut off inside a token would otherwise carry part of it into the error.
std::string reasonWithoutExcerpt(std::string what, const std::string& token) {
    if (what.starts_with("[json.exception.")) {
        if (const auto close = what.find("] "); close != std::string::npos)
            what.erase(0, close + 2);
    }
    if (what.starts_with("parse error")) {
        if (const auto colon = what.find(": "); colon != std::string::npos)
            what.erase(0, colon + 2);
    }
    const std::string quoted = "'" + token + "'";
    for (const std::string lead : {"; last read: ", " parsing "}) {
        if (const auto at = what.find(lead + quoted); at != std::string::npos) {
            what.erase(at, lead.size() + quoted.size());
        }
    }
    if (what.find(quoted) != std::string::npos) return "syntax error";
    return what;
}

// Where the parser stopped: the line, the bytes read on that line, and the byte offset.
std::string placeOf(std::string_view text, std::size_t byteOffset) {
    const std::string_view before = text.substr(0, std::min(byteOffset, text.size()));
    const auto lastBreak = before.rfind('\n');
    const std::size_t line =
        1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::size_t column =
        lastBreak == std::string_view::npos ? byteOffset : byteOffset - lastBreak - 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " +
           std::to_string(byteOffset) + ")";
}

// The library's DOM builder with a nesting limit: deeper input is refused as it is read.
// Its errors name the place in the text and the kind of fault, never the text itself.
class BoundedDomParser : public DomParser {
public:
    BoundedDomParser(Json& root, std::string_view text) : DomParser(root, true), text_(text) {}

    template <class Exception>
    bool parse_error(std::size_t byteOffset, const std::string& token, const Exception& ex) {
        throw errors::FormatError("Invalid JSON at " + placeOf(text_, byteOffset) + ": " +
                                  reasonWithoutExcerpt(ex.what(), token));
    }

    bool start_object(std::size_t n) {
        enter();
        return DomParser::start_object(n);
    }
    bool end_object() {
        --depth_;
        return DomParser::end_object();
    }
    bool start_array(std::size_t n) {
        enter();
        return DomParser::start_array(n);
    }
    bool end_array() {
        --depth_;
        return DomParser::end_array();
    }

private:
    void enter() {
        if (++depth_ > kMaxDepth) {
            throw errors::FormatError("JSON nested deeper than " + std::to_string(kMaxDepth) +
                                      " levels");
        }
    }
    std::string_view text_;
    int depth_ = 0;
};

// One UTF-16 unit (below 0x10000) as \u and four lower-case hexadecimal digits.
void appendUnicodeEscape(std::string& out, std::uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// One character of ASCII as a JSON string holds it: the quote, the backslash and control
// characters escaped, everything else as it is.
void appendAsciiChar(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                appendUnicodeEscape(out, c);
            } else {
                out += static_cast<char>(c);
            }
    }
}

void appendQuoted(std::string& out, const std::string& text) {
    out += '"';
    // Bytes of characters outside ASCII are all 0x80 or above, and stand as they are.
    for (unsigned char c : text) appendAsciiChar(out, c);
    out += '"';
}

// As appendQuoted, with each character outside ASCII escaped: a header value may carry ASCII
// alone. The text is checked to be UTF-8 first, so every sequence below is whole.
void appendQuotedAscii(std::string& out, const std::string& text) {
    if (text::firstInvalidUtf8(text)) {
        throw errors::FormatError("A header value's text is not valid UTF-8");
    }
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            appendAsciiChar(out, lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        std::uint32_t code = lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        i += length;
        if (code > 0xFFFF) {
            code -= 0x10000;
            appendUnicodeEscape(out, 0xD800 + (code >> 10));
            appendUnicodeEscape(out, 0xDC00 + (code & 0x3FF));
        } else {
            appendUnicodeEscape(out, code);
        }
    }
    out += '"';
}

void appendNumberOrAtom(std::string& out, const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            out += "null";
            break;
        case Json::value_t::boolean:
            out += v.get<bool>() ? "true" : "false";
            break;
        case Json::value_t::number_integer:
            out += std::to_string(v.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned:
            out += std::to_string(v.get<std::uint64_t>());
            break;
        case Json::value_t::number_float:
            out += realText(v.get<double>());
            break;
        default:
            out += "null";
            break;  // binary and discarded values never occur here
    }
}

// The two renderings differ only in how texts and keys are written and what separates entries:
// JSON text quotes and escapes them, the text form writes them as they are.
struct Layout {
    void (*appendString)(std::string& out, const std::string& text);
    const char* separator;
    const char* keySeparator;
};

void appendPlain(std::string& out, const std::string& text) { out += text; }

constexpr Layout kJsonText{appendQuoted, ",", ":"};
constexpr Layout kHeaderText{appendQuotedAscii, ",", ":"};
constexpr Layout kTextForm{appendPlain, ", ", ": "};

void append(std::string& out, const Json& v, const Layout& layout) {
    if (v.is_string()) {
        layout.appendString(out, v.get_ref<const std::string&>());
    } else if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += layout.separator;
            first = false;
            append(out, item, layout);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& [key, item] : v.items()) {
            if (!first) out += layout.separator;
            first = false;
            layout.appendString(out, key);
            out += layout.keySeparator;
            append(out, item, layout);
        }
        out += '}';
    } else {
        appendNumberOrAtom(out, v);
    }
}

}  // namespace

Json parse(std::string_view utf8Text) {
    // simdjson refuses a byte order mark, which parseExact names.
    if (auto value = readWithSimdjson(utf8Text)) return std::move(*value);
    return parseExact(utf8Text);
}

Json parseExact(std::string_view utf8Text) {
    if (utf8Text.starts_with("\xEF\xBB\xBF")) {
        throw errors::FormatError("Unexpected character (at character 1): byte order mark");
    }
    Json root;
    BoundedDomParser sax(root, utf8Text);
    try {
        Json::sax_parse(utf8Text, &sax, nlohmann::detail::input_format_t::json, true, false);
    } catch (const nlohmann::json::exception& e) {
        // Faults the parser reports go through parse_error() above; anything else is named
        // by its number only, as its text may quote the input.
        throw errors::FormatError("Invalid JSON (library error " + std::to_string(e.id) + ")");
    }
    return root;
}

std::string text(const Json& value) {
    std::string out;
    append(out, value, kJsonText);
    return out;
}

std::string headerText(const Json& value) {
    std::string out;
    append(out, value, kHeaderText);
    return out;
}

std::string textForm(const Json& value) {
    std::string out;
    append(out, value, kTextForm);
    return out;
}

std::string textForm(const std::vector<std::string>& texts) {
    std::size_t size = 2;
    for (const std::string& t : texts) size += t.size() + 2;
    std::string out;
    out.reserve(size);
    out += '[';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += kTextForm.separator;
        out += texts[i];
    }
    out += ']';
    return out;
}

std::string realText(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest round-trip digits and exponent, then laid out the way script engines print
    // numbers: plain decimals from 1e-6 up to 1e21, exponential outside that range.
    std::array<char, 64> buf{};
    auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    std::string sci(buf.data(), res.ptr);
    std::string sign;
    if (sci.front() == '-') {
        sign = "-";
        sci.erase(0, 1);
    }
    const auto ePos = sci.find('e');
    const int exponent = std::stoi(sci.substr(ePos + 1));
    std::string digits = sci.substr(0, ePos);
    if (digits.size() > 1) digits.erase(1, 1);  // drop the decimal point
    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1;  // position of the decimal point

    std::string out;
    if (k <= n && n <= 21) {
        out = digits + std::string(n - k, '0') + ".0";
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(-n, '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += "e";
        out += (n - 1 >= 0) ? "+" : "-";
        out += std::to_string(std::abs(n - 1));
    }
    return sign + out;
}

Json withoutSecrets(const Json& value) {
    if (value.is_object()) {
        Json out = Json::object();
        for (const auto& [key, item] : value.items()) {
            if (key == "password" || key == "token") continue;
            out[key] = withoutSecrets(item);
        }
        return out;
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(withoutSecrets(item));
        return out;
    }
    return value;
}

}  // namespace delivery::json

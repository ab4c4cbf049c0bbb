#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace delivery {

// The data model throughout: objects keep their keys in insertion order, and that order
// reaches request bodies and trace lines.
using Json = nlohmann::ordered_json;

}  // namespace delivery

namespace delivery::json {

// Replies nested deeper than this are refused while parsing, so no recursive walk over a
// parsed value can run out of stack.
inline constexpr int kMaxDepth = 512;

// Parses UTF-8 text as exactly one JSON value with optional white space around it.
// Throws FormatError for anything else, including a byte order mark. Reads with simdjson
// first (see simd_reader.h), then with parseExact whatever simdjson steps aside from.
Json parse(std::string_view utf8Text);

// The same verdicts and value by the exact parser alone: for text the fast reader has
// already stepped aside from.
Json parseExact(std::string_view utf8Text);

// Compact JSON encoding ("JSON text"): no blanks between tokens, keys in insertion order,
// strings escape only the quote, the backslash and control characters; other characters stand
// as themselves.
std::string text(const Json& value);

// The JSON text of a value that travels as a header value: as text() above, with every
// character outside ASCII written as a \uXXXX escape (a surrogate pair above U+FFFF), so that
// the header carries ASCII alone and a JSON reader reads the same value. A value whose texts
// are all ASCII gives exactly what text() gives. Throws FormatError when a text is not UTF-8.
std::string headerText(const Json& value);

// Plain rendering for trace lines and screens: texts without quotes, 80.0 for whole reals,
// null for null, [a, b] for lists and {k: v} for objects in insertion order.
std::string textForm(const Json& value);
// The text form of a list of texts, as textForm() gives it for the same list as a value,
// written straight into one string (lists of names run to thousands).
std::string textForm(const std::vector<std::string>& texts);

// Shortest decimal form of a real that reads back to the same value; whole values get ".0".
std::string realText(double value);

// A copy without any "password" or "token" entry, at any depth. Every trace or developer-log
// line that writes a record goes through this.
Json withoutSecrets(const Json& value);

// JSON texts are UTF-8; the screen's are QStrings.
inline QString qstr(const std::string& utf8) { return QString::fromStdString(utf8); }
inline std::string utf8(const QString& text) { return text.toStdString(); }

}  // namespace delivery::json

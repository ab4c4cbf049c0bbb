#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace delivery::json {

// Reads UTF-8 JSON text with simdjson, which checks the encoding and the grammar in one pass
// over the bytes, and builds the value the exact parser (json::parse's own) would build, in
// document order. Yields nothing whenever simdjson refuses the text, the text is larger than
// the reader takes, or the value could differ from the exact parser's (an integer "-0"): the
// caller then runs the exact parser, whose verdict and error texts stand.
//
// simdjson loads whole vectors, up to kReadAheadRoom bytes past the end of the text: with
// `roomBehind` the caller vouches that the text's own buffer runs on that far (a reply body
// from the HTTP client does), and the text is read where it lies instead of being copied.
std::optional<Json> readWithSimdjson(std::string_view utf8Text, bool roomBehind = false);

inline constexpr std::size_t kReadAheadRoom = 64;

// Whether a text's own buffer runs on kReadAheadRoom bytes past its end.
inline bool hasReadAheadRoom(const std::string& text) {
    return text.capacity() - text.size() >= kReadAheadRoom;
}

}  // namespace delivery::json

#pragma once

// What the fast reader shares with the documents it keeps: the parser's header stays out of
// everything else.

#include <simdjson.h>

#include <cstddef>
#include <string_view>

#include "json.h"

namespace delivery::json::detail {

// Larger texts go to the exact parser: simdjson's buffers grow to about 14 bytes of address
// space per byte of text, and the reader keeps them for the next reply.
inline constexpr std::size_t kLargestText = std::size_t{4} << 20;

// This thread's parser, its buffers kept from one text to the next.
simdjson::dom::parser& reader();

// Builds from `element` the value the exact parser builds; false when nested deeper than it
// takes. A "-0" among the numbers must have been ruled out first (mayHoldMinusZero).
bool build(simdjson::dom::element element, Json& out);

// Whether the text may hold the number "-0": a minus and a zero where a value can start.
// simdjson reads it as 0, the exact parser as a signed zero.
bool mayHoldMinusZero(std::string_view text);

}  // namespace delivery::json::detail

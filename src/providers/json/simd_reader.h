#pragma once

#include <optional>
#include <string_view>

#include "json.h"

namespace delivery::json {

// Reads UTF-8 JSON text with simdjson, which checks the encoding and the grammar in one pass
// over the bytes, and builds the value the exact parser (json::parse's own) would build, in
// document order. Yields nothing whenever simdjson refuses the text, the text is larger than
// the reader takes, or the value could differ from the exact parser's (an integer "-0"): the
// caller then runs the exact parser, whose verdict and error texts stand.
std::optional<Json> readWithSimdjson(std::string_view utf8Text);

}  // namespace delivery::json

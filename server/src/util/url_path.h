#pragma once

#include <string>
#include <string_view>

namespace delivery {

// A URL path with its percent escapes decoded, once: "%25" becomes "%", "%41" "A". A "%" that
// is not followed by two hex digits is kept as it is, so a name such as "50%off.png" reads the
// same written plainly or as "50%25off.png".
std::string decodedPath(std::string_view path);

// Whether `text` holds a "%" followed by two hex digits, which a URL would read as an escape.
bool holdsPercentEscape(std::string_view text);

}  // namespace delivery

#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace delivery::http {

// A parsed "type/subtype; name=value" header value. Type, subtype and parameter names are
// lower-cased; parameter values keep their case (quoted strings are unquoted).
struct MediaType {
    std::string type;
    std::string subtype;
    std::vector<std::pair<std::string, std::string>> parameters;

    std::optional<std::string> parameter(std::string_view name) const;
};

// Throws FormatError when the text is not a valid media type.
MediaType parseMediaType(std::string_view text);

}  // namespace delivery::http

#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace delivery {

// "Sun, 06 Nov 1994 08:49:37 GMT", the date form of HTTP.
std::string httpDate(std::time_t time);
// Reads that form; nullopt for anything else (the obsolete forms included).
std::optional<std::time_t> parseHttpDate(std::string_view text);

}  // namespace delivery

#pragma once

#include <string>
#include <string_view>

namespace delivery::text {

// Protocol names (header names, media types, schemes, hosts, file extensions, e-mail keys) are
// compared without regard to case in ASCII only; other bytes stay as they are.
constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string asciiLower(std::string_view text);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace delivery::text

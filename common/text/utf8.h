#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace delivery::text {

// Where the first byte sequence that is not UTF-8 starts, or nothing when all of `bytes` is
// UTF-8. Overlong forms, UTF-16 surrogates, values past U+10FFFF and cut-off sequences count
// as not UTF-8.
std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes);

inline bool isValidUtf8(std::string_view bytes) { return !firstInvalidUtf8(bytes); }

// Reads each byte as an ISO-8859-1 character and writes it as UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace delivery::text

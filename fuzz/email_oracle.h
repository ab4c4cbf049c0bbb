#pragma once

#include <string_view>

namespace fuzzing {

// The address expression of the e-mail rule run by the C++ library's ECMAScript engine, a
// backtracking matcher like the one the expression was first written for. It recurses once per
// character, so it is only asked about short texts.
inline constexpr std::size_t kOracleMaxUnits = 64;

// Whether the expression matches anywhere in a text of bytes 0x00-0x7f.
bool ecmaScriptFindsAddress(std::string_view ascii);

// The same search over UTF-16 code units, the way a browser runs it on a string.
bool ecmaScriptFindsAddress(std::u16string_view units);

}  // namespace fuzzing

#pragma once

#include <string>
#include <string_view>

namespace delivery::sqlite {

// Turns free text typed by a user into an FTS5 MATCH expression in which every word is a quoted
// string, so that quotes, stars, parentheses, colons, minus signs and the words AND, OR, NOT and
// NEAR are searched for as text and never read as query syntax. The words are joined by FTS5's
// implicit AND. Returns an empty text when nothing searchable is left.
std::string phraseQueryFromUserText(std::string_view text);

}  // namespace delivery::sqlite

#pragma once

#include <string_view>
#include <vector>

namespace delivery {

// The most tokens one search may hold, whichever way its words split into them: this bounds the
// work one request can ask of an index.
inline constexpr size_t kMaxSearchTokens = 32;

// The words of a search as the user typed them: the runs of bytes between blanks and control
// characters, in order. Every engine searches for each word as a phrase of the tokens its
// tokenizer finds in it (runs of letters and digits: "a-b.c" is the three tokens "a", "b" and
// "c"), and for documents holding them all. Words are taken until they hold kMaxSearchTokens
// tokens; the word that goes past is cut after its last token within the limit, and the rest is
// dropped. A run without any letter or digit (a lone "-" or "*") is dropped.
std::vector<std::string_view> searchWords(std::string_view text);

}  // namespace delivery

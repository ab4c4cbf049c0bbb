#pragma once

#include <string_view>
#include <vector>

namespace delivery {

// The words of a search as the user typed them: the runs of bytes between blanks and control
// characters, in order, at most 32 (bounding the work one request can ask of an index). A run
// without any letter or digit (a lone "-" or "*") is dropped. Every engine searches for each
// word as a phrase of the tokens its tokenizer finds in it, and for documents holding them all.
std::vector<std::string_view> searchWords(std::string_view text);

}  // namespace delivery

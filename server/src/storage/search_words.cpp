#include "storage/search_words.h"

namespace delivery {

namespace {

constexpr size_t kMaxWords = 32;

// Control characters count as blanks: a NUL byte must never reach a query parser that reads the
// expression as a C string.
bool isSeparator(unsigned char c) { return c <= ' ' || c == 0x7f; }

bool hasWordCharacter(std::string_view word) {
    for (const unsigned char c : word) {
        // Bytes of multibyte UTF-8 letters are >= 0x80; the tokenizer decides about those.
        if (c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string_view> searchWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t position = 0;
    while (position < text.size() && words.size() < kMaxWords) {
        while (position < text.size() && isSeparator(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
        const size_t start = position;
        while (position < text.size() && !isSeparator(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
        const std::string_view word = text.substr(start, position - start);
        if (!word.empty() && hasWordCharacter(word)) words.push_back(word);
    }
    return words;
}

}  // namespace delivery

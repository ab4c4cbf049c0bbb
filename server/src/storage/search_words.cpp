#include "storage/search_words.h"

#include <locale.h>
#include <wctype.h>

namespace delivery {

namespace {

// Control characters count as blanks: a NUL byte must never reach a query parser that reads the
// expression as a C string.
bool isSeparator(unsigned char c) { return c <= ' ' || c == 0x7f; }

// Letters and digits of every script, as the C library's Unicode tables class them; the
// engines' tokenizers use tables of their own, which may differ at the edges. Where the tables
// are missing, every character past ASCII counts as a letter, which can only join tokens,
// never split one.
bool isLetterOrDigit(char32_t c) {
    if (c < 0x80) {
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    }
    static const locale_t unicode = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!unicode) return true;
    return iswalnum_l(static_cast<wint_t>(c), unicode) != 0;
}

// The character at `position`, and where the next one starts. A byte that does not start a
// well-formed sequence stands for itself (searches arrive checked; this only keeps the loop
// sound).
char32_t nextCharacter(std::string_view text, size_t& position) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const size_t length = lead < 0x80    ? 1
                          : lead >= 0xf0 ? 4
                          : lead >= 0xe0 ? 3
                          : lead >= 0xc0 ? 2
                                         : 1;
    if (length == 1 || position + length > text.size()) {
        ++position;
        return lead;
    }
    char32_t c = lead & (0x7f >> length);
    for (size_t i = 1; i < length; ++i) {
        c = (c << 6) | (static_cast<unsigned char>(text[position + i]) & 0x3f);
    }
    position += length;
    return c;
}

}  // namespace

std::vector<std::string_view> searchWords(std::string_view text) {
    std::vector<std::string_view> words;
    size_t tokens = 0;
    size_t position = 0;
    while (position < text.size() && tokens < kMaxSearchTokens) {
        while (position < text.size() && isSeparator(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
        const size_t start = position;
        size_t end = start;  // just past the last token taken from this word
        bool inToken = false;
        while (position < text.size() && !isSeparator(static_cast<unsigned char>(text[position]))) {
            const bool partOfToken = isLetterOrDigit(nextCharacter(text, position));
            if (partOfToken && !inToken) {
                if (tokens == kMaxSearchTokens) break;
                ++tokens;
            }
            inToken = partOfToken;
            if (partOfToken) end = position;
        }
        if (end > start) words.push_back(text.substr(start, end - start));
        // A word cut short ends the search; otherwise `position` is at the next separator.
        while (position < text.size() && !isSeparator(static_cast<unsigned char>(text[position]))) {
            ++position;
        }
    }
    return words;
}

}  // namespace delivery

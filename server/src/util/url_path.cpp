/*
 * Decodes percent escapes in URL paths and tells whether a text holds one. Both public functions
 * rest on the same test for a complete escape, so they agree on what counts as one.
 */
#include "util/url_path.h"

namespace delivery {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool escapeAt(std::string_view text, size_t i) {
    return text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
           hexValue(text[i + 2]) >= 0;
}

}  // namespace

std::string decodedPath(std::string_view path) {
    std::string result;
    result.reserve(path.size());
    for (size_t i = 0; i < path.size(); ++i) {
        if (escapeAt(path, i)) {
            // The first digit counts sixteens: "%2F" gives 2 * 16 + 15 = 47, a slash.
            result += static_cast<char>(hexValue(path[i + 1]) * 16 + hexValue(path[i + 2]));
            i += 2;
        } else {
            result += path[i];
        }
    }
    return result;
}

bool holdsPercentEscape(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (escapeAt(text, i)) return true;
    }
    return false;
}

}  // namespace delivery

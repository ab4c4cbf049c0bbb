/*
 * Validates UTF-8 in one forward pass that decodes each sequence and then judges its value, and
 * widens Latin-1 bytes, whose values equal their code points, to UTF-8.
 */
#include "text/utf8.h"

#include <cstdint>

namespace delivery::text {

std::optional<std::size_t> firstInvalidUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t extra;
        std::uint32_t cp;
        // 0xC0, 0xC1 and 0xF5-0xFF never start a sequence: they could only write overlong
        // forms or values past U+10FFFF.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3, cp = c & 0x07;
        } else {
            return i;
        }
        // The bound is tested before the byte is read, so a cut-off sequence returns its lead's
        // index. E2 82 AC builds 0x2, 0x82, 0x20AC.
        for (std::size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Two-byte forms need no overlong test: leads from 0xC2 up start at U+0080. E0 80 80
        // decodes to 0 and is refused.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return i;
        i += extra + 1;
    }
    return std::nullopt;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // The top two bits go into the lead, the low six into the continuation: 0xE9 becomes
            // C3 A9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace delivery::text

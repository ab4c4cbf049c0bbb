/*
 * Keeps headers in a plain vector searched linearly by case-insensitive name, and defines the
 * token character test that header checking and media type parsing share.
 */
#include "http_types.h"

#include <algorithm>
#include <string_view>

#include "text/ascii_case.h"

namespace delivery::http {

bool isTokenChar(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Rules out controls, space, DEL and, thanks to the unsigned cast, bytes from 0x80 up.
    if (u <= 0x20 || u >= 0x7F) return false;
    return std::string_view("()<>@,;:\\\"/[]?={}").find(c) == std::string_view::npos;
}

void HeaderList::set(std::string_view name, std::string_view value) {
    for (auto& [n, v] : entries_) {
        if (text::equalsIgnoringAsciiCase(n, name)) {
            v = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

void HeaderList::add(std::string_view name, std::string_view value) {
    entries_.emplace_back(name, value);
}

void HeaderList::remove(std::string_view name) {
    std::erase_if(entries_, [&](const Entry& entry) {
        return text::equalsIgnoringAsciiCase(entry.first, name);
    });
}

std::optional<std::string> HeaderList::get(std::string_view name) const {
    // Searching from the back lets the latest add() win: after adding a=1 and then A=2, get("a")
    // yields 2.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (text::equalsIgnoringAsciiCase(it->first, name)) return it->second;
    }
    return std::nullopt;
}

}  // namespace delivery::http

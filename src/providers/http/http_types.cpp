#include "http_types.h"

#include <algorithm>

namespace delivery::http {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

void HeaderList::set(std::string_view name, std::string_view value) {
    for (auto& [n, v] : entries_) {
        if (equalsIgnoringCase(n, name)) {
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
    std::erase_if(entries_,
                  [&](const Entry& entry) { return equalsIgnoringCase(entry.first, name); });
}

std::optional<std::string> HeaderList::get(std::string_view name) const {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (equalsIgnoringCase(it->first, name)) return it->second;
    }
    return std::nullopt;
}

}  // namespace delivery::http

/*
 * Converts between time_t and the HTTP date in UTC, so the server's time zone plays no part.
 */
#include "http/http_date.h"

namespace delivery {

std::string httpDate(std::time_t time) {
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

std::optional<std::time_t> parseHttpDate(std::string_view text) {
    if (text.size() != 29) return std::nullopt;
    // strptime() needs a terminating null, which a string_view does not promise.
    const std::string terminated(text);
    std::tm parts{};
    const char* end = strptime(terminated.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
    if (end == nullptr || *end != '\0') return std::nullopt;
    return timegm(&parts);
}

}  // namespace delivery

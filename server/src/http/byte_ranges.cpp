/*
 * Turns a Range header and a representation size into a start offset and a length: the unit is
 * matched first, then the bounds are split at the first dash, and an empty left side selects the
 * suffix form.
 */
#include "http/byte_ranges.h"

#include <charconv>

namespace delivery {

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Digits only, to the very end: a sign, trailing text or a value beyond 64 bits gives nullopt.
std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

RangeRequest readRange(std::string_view header, std::uint64_t size) {
    constexpr std::string_view kUnit = "bytes=";
    header = trimmed(header);
    if (header.size() < kUnit.size()) return {};
    for (size_t i = 0; i < kUnit.size(); ++i) {
        // Setting bit 0x20 lowercases an ASCII letter, so "Bytes=" matches too.
        if ((header[i] | 0x20) != kUnit[i] && header[i] != kUnit[i]) return {};
    }
    const std::string_view bounds = trimmed(header.substr(kUnit.size()));
    if (bounds.find(',') != std::string_view::npos) return {};  // several ranges: the whole file
    const size_t dash = bounds.find('-');
    if (dash == std::string_view::npos) return {};
    const std::string_view firstText = trimmed(bounds.substr(0, dash));
    const std::string_view lastText = trimmed(bounds.substr(dash + 1));

    RangeRequest range;
    if (firstText.empty()) {  // the last N bytes
        const auto suffix = number(lastText);
        if (!suffix) return {};
        if (*suffix == 0 || size == 0) return {RangeRequest::Kind::Unsatisfiable, 0, 0};
        // With size 1000, "-20" gives first 980 and length 20; "-5000" gives all 1000 bytes.
        range.first = *suffix >= size ? 0 : size - *suffix;
        range.length = size - range.first;
    } else {
        const auto first = number(firstText);
        if (!first) return {};
        // An empty file would wrap size - 1; its 0 is never used, as the check against size below
        // rejects every first.
        std::uint64_t last = size == 0 ? 0 : size - 1;
        if (!lastText.empty()) {
            const auto given = number(lastText);
            if (!given || *given < *first) return {};
            if (*given < last) last = *given;
        }
        // Must precede the length: a first beyond last + 1 would make the subtraction wrap.
        if (*first >= size) return {RangeRequest::Kind::Unsatisfiable, 0, 0};
        range.first = *first;
        // Both ends are inclusive: "0-99" is 100 bytes.
        range.length = last - *first + 1;
    }
    range.kind = RangeRequest::Kind::Part;
    return range;
}

}  // namespace delivery

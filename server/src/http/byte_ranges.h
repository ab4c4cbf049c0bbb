#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace delivery {

// What a Range header asks of a representation of `size` bytes.
struct RangeRequest {
    enum class Kind {
        Whole,          // no usable Range: send everything with 200
        Part,           // one satisfiable range: 206
        Unsatisfiable,  // 416
    };
    Kind kind = Kind::Whole;
    std::uint64_t first = 0;
    std::uint64_t length = 0;
};

// Reads a Range header value ("bytes=0-99", "bytes=100-", "bytes=-20"). Several ranges are
// answered with the whole representation; a header that does not parse, or another unit, is
// ignored, as HTTP allows.
RangeRequest readRange(std::string_view header, std::uint64_t size);

}  // namespace delivery

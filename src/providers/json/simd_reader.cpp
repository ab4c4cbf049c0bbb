#include "simd_reader.h"

#include <cmath>
#include <new>

#include "simd_reader_internal.h"

namespace delivery::json {
namespace detail {

simdjson::dom::parser& reader() {
    // Nested no deeper than the exact parser takes, so that a document it keeps can always
    // be built.
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser made(kLargestText);
        if (made.allocate(4096, kMaxDepth)) throw std::bad_alloc();
        return made;
    }();
    return parser;
}

}  // namespace detail

namespace {

class Builder {
public:
    // False when the value might not be the exact parser's.
    bool build(simdjson::dom::element element, Json& out, int depth) {
        using Type = simdjson::dom::element_type;
        switch (element.type()) {
            case Type::ARRAY: {
                if (depth >= kMaxDepth) return false;
                const simdjson::dom::array items = element.get_array().value_unsafe();
                out = Json(Json::value_t::array);
                auto& list = out.get_ref<Json::array_t&>();
                list.reserve(items.size());
                for (simdjson::dom::element item : items) {
                    if (!build(item, list.emplace_back(), depth + 1)) return false;
                }
                return true;
            }
            case Type::OBJECT: {
                if (depth >= kMaxDepth) return false;
                const simdjson::dom::object members = element.get_object().value_unsafe();
                out = Json(Json::value_t::object);
                auto& entries = out.get_ref<Json::object_t&>();
                entries.reserve(members.size());
                for (simdjson::dom::key_value_pair member : members) {
                    // A repeated key keeps its first place and takes the last value, as in
                    // the exact parser.
                    if (!build(member.value, entries[std::string(member.key)], depth + 1)) {
                        return false;
                    }
                }
                return true;
            }
            case Type::STRING:
                out = std::string(element.get_string().value_unsafe());
                return true;
            case Type::INT64: {
                // The exact parser keeps a number without a minus sign unsigned; simdjson
                // reads "0" and "-0" alike, so zeros are checked against the text afterwards.
                const std::int64_t value = element.get_int64().value_unsafe();
                if (value == 0) sawZero_ = true;
                if (value >= 0) {
                    out = static_cast<std::uint64_t>(value);
                } else {
                    out = value;
                }
                return true;
            }
            case Type::UINT64:
                out = element.get_uint64().value_unsafe();
                return true;
            case Type::DOUBLE: {
                const double value = element.get_double().value_unsafe();
                out = value;
                return true;
            }
            case Type::BOOL:
                out = element.get_bool().value_unsafe();
                return true;
            case Type::NULL_VALUE:
                out = nullptr;
                return true;
        }
        return false;
    }

    bool sawZero() const { return sawZero_; }

private:
    bool sawZero_ = false;
};

}  // namespace

namespace detail {

bool build(simdjson::dom::element element, Json& out) {
    Builder builder;
    return builder.build(element, out, 0);
}

bool mayHoldMinusZero(std::string_view text) {
    // Looks for the zero first: replies are full of hyphens ("Vitoria-Gasteiz"), not of zeros.
    for (auto at = text.find('0', 1); at != std::string_view::npos; at = text.find('0', at + 1)) {
        if (text[at - 1] != '-') continue;
        if (at == 1) return true;
        switch (text[at - 2]) {
            case '[':
            case ',':
            case ':':
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace detail

using detail::kLargestText;
using detail::mayHoldMinusZero;
using detail::reader;

static_assert(kReadAheadRoom == simdjson::SIMDJSON_PADDING);

std::optional<Json> readWithSimdjson(std::string_view utf8Text, bool roomBehind) {
    if (utf8Text.size() > kLargestText) return std::nullopt;
    auto parsed = reader().parse(utf8Text.data(), utf8Text.size(), !roomBehind);
    if (parsed.error()) return std::nullopt;
    Json root;
    Builder builder;
    if (!builder.build(parsed.value_unsafe(), root, 0)) return std::nullopt;
    if (builder.sawZero() && mayHoldMinusZero(utf8Text)) return std::nullopt;
    return root;
}

}  // namespace delivery::json

#pragma once

#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>

#include "providers/json/json.h"
#include "providers/json/json_document.h"
#include "providers/json/simd_reader.h"

namespace delivery::fuzzing {

// Equal values of equal kinds all the way down, keys in the same order.
inline bool identical(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        return a.get<double>() == b.get<double>() &&
               std::signbit(a.get<double>()) == std::signbit(b.get<double>());
    }
    if (!a.is_structured()) return a == b;
    if (a.size() != b.size()) return false;
    auto k = b.items().begin();
    for (auto i = a.items().begin(); i != a.items().end(); ++i, ++k) {
        if (i.key() != k.key() || !identical(i.value(), k.value())) return false;
    }
    return true;
}

// The fast reader must build what the library's own parser builds, or step aside; so must a
// document it keeps unbuilt, read back value by value.
inline void checkFastReader(const std::string& text) {
    const std::optional<Json> fast = json::readWithSimdjson(text);
    const std::optional<json::Document> kept = json::readDocumentFast(text);
    if (!fast && !kept) return;
    try {
        const Json exact = Json::parse(text);
        if (fast && !identical(*fast, exact)) std::abort();
        if (kept) {
            if (!identical(kept->toJson(), exact)) std::abort();
            if (kept->root().type() != exact.type()) std::abort();
            if (kept->size() != (exact.is_structured() ? exact.size() : 0)) std::abort();
        }
    } catch (const nlohmann::json::exception&) {
        std::abort();
    }
}

}  // namespace delivery::fuzzing

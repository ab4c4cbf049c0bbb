#pragma once

#include <string>
#include <string_view>

#include "json.h"

// Reading a member of a record that may not be there, or may be of another type than expected:
// every service, page and model reads records through these, so a malformed record is always
// met the same way (nothing, or null) and never throws on its own.

namespace delivery::json {

// The member under `key` when `value` is an object that has one; null otherwise.
inline const Json* member(const Json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    const auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

// The member's text when it is a text.
inline const std::string* textAt(const Json& value, std::string_view key) {
    const Json* found = member(value, key);
    return found && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

// The member when it is a list.
inline const Json* listAt(const Json& value, std::string_view key) {
    const Json* found = member(value, key);
    return found && found->is_array() ? found : nullptr;
}

// A copy of the member, or null when there is none: what trace lines and codes compare.
inline Json valueAt(const Json& value, std::string_view key) {
    const Json* found = member(value, key);
    return found ? *found : Json();
}

}  // namespace delivery::json

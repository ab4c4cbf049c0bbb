#pragma once

#include <QString>
#include <optional>
#include <string_view>

namespace delivery::forms {

// The e-mail rule of both form pages: the text passes when it is not empty and the address
// expression finds a match anywhere in it. Yields the field's message when the text fails,
// nothing when it passes.
std::optional<QString> validateEmail(const QString& text);

// The search alone, on UTF-8 text.
bool containsEmailAddress(std::string_view utf8Text);

}  // namespace delivery::forms

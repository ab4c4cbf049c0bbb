#pragma once

#include <QString>
#include <optional>

namespace delivery::forms {

// The e-mail rule of both form pages: the text passes when it is not empty and the address
// expression (text::containsEmailAddress, which the back end applies too) finds a match
// anywhere in it. Yields the field's message when the text fails,
// nothing when it passes.
std::optional<QString> validateEmail(const QString& text);

}  // namespace delivery::forms

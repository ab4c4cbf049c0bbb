#pragma once

#include <string_view>

namespace delivery {

// The client's e-mail rule, applied again on the server from the same source: the text passes
// when the address expression matches anywhere in it (a search, not a whole-text match). Empty
// text fails.
bool passesEmailRule(std::string_view text);

}  // namespace delivery

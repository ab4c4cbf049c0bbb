#pragma once

#include <string_view>

namespace delivery::text {

// The e-mail rule's search, shared by the form pages and the back end so that both accept
// exactly the same texts: whether the address expression matches anywhere in `bytes` (UTF-8, or
// any bytes). Empty text holds no address.
bool containsEmailAddress(std::string_view bytes);

}  // namespace delivery::text

#pragma once

#include <string>
#include <string_view>

namespace delivery {

bool isValidUtf8(std::string_view bytes);

// Reads each byte as an ISO-8859-1 character.
std::string latin1ToUtf8(std::string_view bytes);

}  // namespace delivery

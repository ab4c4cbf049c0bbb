#pragma once

// The back end's name for the UTF-8 helpers it shares with the client.
#include "text/utf8.h"

namespace delivery {

using text::isValidUtf8;
using text::latin1ToUtf8;

}  // namespace delivery

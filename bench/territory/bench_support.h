#pragma once

#include <string>

#include "figures.h"
#include "process_memory.h"

namespace delivery::bench {

// The "/getstates" reply the reference back end gives for the seed catalogue, as bytes. With
// `copies` above 1, the catalogue repeated that many times, each copy's state and town names
// suffixed with " 2", " 3" ... (ten copies: 520 states, 81,310 towns).
std::string realStatesReplyBody(int copies = 1);

}  // namespace delivery::bench

#pragma once

#include "utils/app_env.h"

namespace delivery {

// The build-time settings compiled into this build (the cache variables API_BASE_URL,
// IMAGE_BASE_URL and LOGIN_HINT_TEXT).
BuildSettings compiledInSettings();

}  // namespace delivery

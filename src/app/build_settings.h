#pragma once

#include "utils/shell/app_env.h"

namespace delivery::app {

// The build-time settings compiled into this build (the cache variables API_BASE_URL,
// IMAGE_BASE_URL, LOGIN_HINT_TEXT and EXTRA_CA_FILE).
shell::BuildSettings compiledInSettings();

}  // namespace delivery::app

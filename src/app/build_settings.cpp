/*
 * Gathers the build's preprocessor settings into one value, decoding the hint text as UTF-8.
 */
#include "build_settings.h"

#include "compiled_settings.h"

namespace delivery::app {

shell::BuildSettings compiledInSettings() {
    return {DELIVERY_API_BASE_URL, DELIVERY_IMAGE_BASE_URL,
            QString::fromUtf8(DELIVERY_LOGIN_HINT_TEXT), DELIVERY_EXTRA_CA_FILE};
}

}  // namespace delivery::app

#include "images/image_names.h"

#include "images/image_types.h"
#include "util/url_path.h"
#include "util/utf8.h"

namespace delivery {

bool isPlainImageName(std::string_view name) {
    constexpr size_t kMaxNameBytes = 200;
    if (name.empty() || name.size() > kMaxNameBytes || name.front() == '.') return false;
    if (name.back() == ' ') return false;  // Windows drops it, so two names would collide
    if (!isValidUtf8(name)) return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) return false;
        if (std::string_view("/\\:*?\"<>|#").find(c) != std::string_view::npos) return false;
    }
    // "50%off.png" is fine; "100%41.png" would name "100A.png" in a URL.
    if (holdsPercentEscape(name)) return false;
    return imageTypeFromName(name).has_value();
}

}  // namespace delivery

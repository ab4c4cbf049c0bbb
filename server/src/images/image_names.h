#pragma once

#include <string_view>

namespace delivery {

// A name the image folder accepts: a bare file name that means the same thing on disk, in a
// URL path and in a log line. Refused: empty or longer than 200 bytes; invalid UTF-8; control
// characters; the separators "/" and "\"; a leading "." (which also rules out "." and "..",
// and hides the folder's temporary files); the characters : * ? " < > | that Windows forbids;
// "#", which a URL would read as a fragment; a "%" followed by two hex digits, which a URL
// would read as an escape (a "%" otherwise is fine: "50%off.png"); and a name without one of
// the image extensions of imageTypeFromName.
bool isPlainImageName(std::string_view name);

}  // namespace delivery

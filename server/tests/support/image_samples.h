#pragma once

#include <string>

// Small byte strings that start like real image files of each kind.
namespace samples {

std::string png();
std::string jpeg();
std::string gif();
std::string bmp();
std::string webp();
std::string tiff();

}  // namespace samples

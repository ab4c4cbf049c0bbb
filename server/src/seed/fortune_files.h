#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace delivery {

// Splits the text of a fortune file into its texts: blocks separated by a line holding only
// "%". Blank blocks are dropped, trailing blanks trimmed, and control characters other than line
// breaks and tabs removed. Text that is not valid UTF-8 is read as ISO-8859-1.
std::vector<std::string> splitFortunes(std::string_view fileText);

// Every text of the fortune files directly inside `folder` (sub-folders are not read). When a
// file exists both plain and as its UTF-8 twin "<name>.u8", only the twin is read. Files come
// in name order, so a seeded database is the same on every machine.
std::vector<std::string> readFortuneFolder(const std::filesystem::path& folder);

}  // namespace delivery

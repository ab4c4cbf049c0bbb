/*
 * Turns a folder of fortune files into one flat list of texts. The folder is listed first, so that
 * each file can be checked for a twin before it is read; each chosen file is then read whole,
 * converted to UTF-8 if needed, cut into blocks at the "%" lines and cleaned. A file that cannot
 * be opened ends the whole read with an exception, so no partial list is returned.
 */
#include "seed/fortune_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "util/utf8.h"

namespace delivery {

namespace {

std::string cleanBlock(std::string_view block) {
    std::string text;
    text.reserve(block.size());
    for (const char c : block) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass as well, which keeps multi-byte UTF-8 characters whole.
        if (byte >= 0x20 && byte != 0x7f) {
            text += c;
        } else if (c == '\n' || c == '\t') {
            text += c;
        }
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) {
        text.pop_back();
    }
    const size_t firstVisible = text.find_first_not_of(" \n\t");
    return firstVisible == std::string::npos ? std::string() : text.substr(firstVisible);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::vector<std::string> splitFortunes(std::string_view fileText) {
    const std::string utf8 = isValidUtf8(fileText) ? std::string(fileText) : latin1ToUtf8(fileText);

    std::vector<std::string> texts;
    std::string block;
    size_t lineStart = 0;
    // Text that ends in a line break gives one more, empty line: "a\n" runs with lineStart 0 and
    // then 2. cleanBlock trims what that adds.
    while (lineStart <= utf8.size()) {
        size_t lineEnd = utf8.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = utf8.size();
        std::string_view line(utf8.data() + lineStart, lineEnd - lineStart);
        if (endsWith(line, "\r")) line.remove_suffix(1);

        if (line == "%") {
            if (auto text = cleanBlock(block); !text.empty()) texts.push_back(std::move(text));
            block.clear();
        } else {
            block.append(line);
            block += '\n';
        }
        // On the last line lineEnd is size(), so this steps beyond it and ends the loop.
        lineStart = lineEnd + 1;
    }
    // The last block needs no "%" line after it.
    if (auto text = cleanBlock(block); !text.empty()) texts.push_back(std::move(text));
    return texts;
}

std::vector<std::string> readFortuneFolder(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    // A directory is listed in no fixed order; the set sorts the names and also answers the twin
    // lookup below.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    }

    std::vector<std::string> texts;
    for (const auto& name : names) {
        if (endsWith(name, ".dat")) continue;  // strfile's index, not text
        // With "a" and "a.u8" both present, "a" is skipped here and "a.u8" is read on its own
        // turn.
        if (!endsWith(name, ".u8") && names.count(name + ".u8") != 0) continue;

        std::ifstream input(folder / name, std::ios::binary);
        if (!input) throw std::runtime_error("cannot read " + (folder / name).string());
        const std::string content{std::istreambuf_iterator<char>(input), {}};
        auto fileTexts = splitFortunes(content);
        std::move(fileTexts.begin(), fileTexts.end(), std::back_inserter(texts));
    }
    return texts;
}

}  // namespace delivery

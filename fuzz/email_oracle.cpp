#include "email_oracle.h"

#include <regex>
#include <string>

namespace fuzzing {
namespace {

// Copied letter for letter from the form pages rather than shared with the code under test, so
// that an edit there shows up here as a disagreement.
// clang-format off
constexpr const char* kAddressExpression =
    R"re((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";
// clang-format on

const std::regex& narrowExpression() {
    static const std::regex expression(kAddressExpression, std::regex::ECMAScript);
    return expression;
}

// The expression is ASCII, so widening it byte by byte gives the same pattern.
const std::wregex& wideExpression() {
    static const std::wregex expression = [] {
        const std::string narrow(kAddressExpression);
        return std::wregex(std::wstring(narrow.begin(), narrow.end()), std::regex::ECMAScript);
    }();
    return expression;
}

}  // namespace

bool ecmaScriptFindsAddress(std::string_view ascii) {
    return std::regex_search(ascii.begin(), ascii.end(), narrowExpression());
}

bool ecmaScriptFindsAddress(std::u16string_view units) {
    // wchar_t holds every code unit unchanged, lone surrogates included.
    const std::wstring wide(units.begin(), units.end());
    return std::regex_search(wide, wideExpression());
}

}  // namespace fuzzing

#include "auth/email_rule.h"

#include <re2/re2.h>

#include <stdexcept>

namespace delivery {

namespace {

// Letter for letter the client's expression, so that the server accepts exactly what the form
// accepts. RE2 runs it in linear time, so no input can make the check slow.
constexpr const char* kAddressExpression =
    R"re((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";

const RE2& addressExpression() {
    static const RE2 expression = [] {
        RE2::Options options;
        // Byte semantics: the classes hold ASCII only, so any byte of a multibyte character
        // fails them, as a UTF-16 code unit above 0x7f fails them in the client.
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_case_sensitive(true);
        options.set_dot_nl(false);
        options.set_never_capture(true);
        options.set_log_errors(false);
        return RE2(kAddressExpression, options);
    }();
    if (!expression.ok()) throw std::logic_error("e-mail expression: " + expression.error());
    return expression;
}

}  // namespace

bool passesEmailRule(std::string_view text) {
    if (text.empty()) return false;
    return RE2::PartialMatch(text, addressExpression());
}

}  // namespace delivery

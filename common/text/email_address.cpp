#include "text/email_address.h"

#include <re2/re2.h>

#include <stdexcept>
#include <string>

namespace delivery::text {
namespace {

// The address expression exactly as the form pages have always used it, written for an
// ECMAScript engine. RE2 takes it unchanged and searches in time linear in the text, so a
// pasted megabyte cannot freeze a form or a server thread the way a backtracking engine would.
// clang-format off
constexpr const char* kAddressExpression =
    R"re((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";
// clang-format on

const RE2& addressExpression() {
    static const RE2 expression = [] {
        RE2::Options options;
        // Byte semantics: the classes hold ASCII only, so no byte of a character outside ASCII
        // ever matches, as no UTF-16 code unit above 0x7f does in an ECMAScript engine; and any
        // bytes at all have a defined answer.
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_case_sensitive(true);
        options.set_dot_nl(false);
        options.set_longest_match(false);
        options.set_never_capture(true);
        options.set_log_errors(false);
        // RE2's default budget. The DFA of this expression stays far below it (1 MiB was
        // measured to suffice for a megabyte of address symbols), so searches never fall back
        // to the slower NFA.
        options.set_max_mem(8 << 20);
        return RE2(kAddressExpression, options);
    }();
    if (!expression.ok()) throw std::logic_error("E-mail expression: " + expression.error());
    return expression;
}

}  // namespace

bool containsEmailAddress(std::string_view bytes) {
    return !bytes.empty() && RE2::PartialMatch(bytes, addressExpression());
}

}  // namespace delivery::text

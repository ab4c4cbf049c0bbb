#include "email_rule.h"

#include <re2/re2.h>
#include <QStringEncoder>

#include <stdexcept>

namespace delivery::forms {
namespace {

// The address expression exactly as the form pages have always used it, written for an
// ECMAScript engine. RE2 takes it unchanged and searches in time linear in the text, so a
// pasted megabyte cannot freeze the form the way a backtracking engine would. Its classes
// hold ASCII only, so a character outside ASCII never matches at any position: RE2 on UTF-8
// and an ECMAScript engine on UTF-16 code units answer alike.
// clang-format off
constexpr const char* kAddressExpression =
    R"re((?:[a-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\.[a-z0-9!#$%&'*+/=?^_`{|}~-]+)*|"(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21\x23-\x5b\x5d-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])*")@(?:(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?|\[(?:(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9]))\.){3}(?:(2(5[0-5]|[0-4][0-9])|1[0-9][0-9]|[1-9]?[0-9])|[a-z0-9-]*[a-z0-9]:(?:[\x01-\x08\x0b\x0c\x0e-\x1f\x21-\x5a\x53-\x7f]|\\[\x01-\x09\x0b\x0c\x0e-\x7f])+)\]))re";
// clang-format on

const RE2& addressExpression() {
    static const RE2 expression = [] {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingUTF8);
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

bool containsEmailAddress(std::string_view utf8Text) {
    return RE2::PartialMatch(utf8Text, addressExpression());
}

std::optional<QString> validateEmail(const QString& text) {
    if (!text.isEmpty()) {
        // Unlike toUtf8(), the encoder turns a lone surrogate into U+FFFD, which no class of
        // the expression holds, rather than into '?', which the local part accepts.
        QStringEncoder encoder(QStringEncoder::Utf8);
        const QByteArray utf8 = encoder.encode(text);
        if (containsEmailAddress({utf8.constData(), static_cast<std::size_t>(utf8.size())}))
            return std::nullopt;
    }
    return QStringLiteral("Escribe un email válido");
}

}  // namespace delivery::forms

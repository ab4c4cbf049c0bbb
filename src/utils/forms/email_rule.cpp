#include "email_rule.h"

#include <QStringEncoder>

#include "text/email_address.h"

namespace delivery::forms {

std::optional<QString> validateEmail(const QString& text) {
    if (!text.isEmpty()) {
        // Unlike toUtf8(), the encoder turns a lone surrogate into U+FFFD, which no class of
        // the expression holds, rather than into '?', which the local part accepts.
        QStringEncoder encoder(QStringEncoder::Utf8);
        const QByteArray utf8 = encoder.encode(text);
        if (text::containsEmailAddress({utf8.constData(), static_cast<std::size_t>(utf8.size())}))
            return std::nullopt;
    }
    return QStringLiteral("Escribe un email válido");
}

}  // namespace delivery::forms

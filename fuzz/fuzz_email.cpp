// The e-mail rule of the form pages on any text. It must never crash, and on texts short enough
// for a backtracking engine it must answer exactly as an ECMAScript engine running the same
// expression does; the back end, which reads the text as UTF-8 bytes through its own entry to
// the shared rule, must agree with it on every text (empty ones and lone surrogates included).

#include <QString>
#include <QStringEncoder>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "email_oracle.h"
#include "utils/forms/email_rule.h"
#ifdef DELIVERY_FUZZ_SERVER_RULE
#include "auth/email_rule.h"
#endif

namespace {

[[noreturn]] void disagreement(const char* engine, const QString& text, bool client) {
    std::fprintf(stderr, "e-mail rule says %s, %s says %s, on %lld code units:",
                 client ? "valid" : "invalid", engine, client ? "invalid" : "valid",
                 static_cast<long long>(text.size()));
    for (const QChar unit : text) std::fprintf(stderr, " %04x", unit.unicode());
    std::fprintf(stderr, "\n");
    std::abort();
}

bool isAscii(const QString& text) {
    for (const QChar unit : text) {
        if (unit.unicode() > 0x7f) return false;
    }
    return true;
}

void check(const QString& text) {
    const bool client = !delivery::forms::validateEmail(text).has_value();
#ifdef DELIVERY_FUZZ_SERVER_RULE
    // The back end reads the same text as UTF-8 bytes.
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray utf8 = encoder.encode(text);
    const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    if (delivery::passesEmailRule(bytes) != client)
        disagreement("the back end's rule", text, client);
#endif
    if (text.size() > static_cast<qsizetype>(fuzzing::kOracleMaxUnits)) return;

    const std::u16string_view units(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));
    if (fuzzing::ecmaScriptFindsAddress(units) != client) {
        disagreement("ECMAScript on UTF-16", text, client);
    }
    if (isAscii(text)) {
        const QByteArray ascii = text.toLatin1();
        const std::string_view narrow(ascii.constData(), static_cast<std::size_t>(ascii.size()));
        if (fuzzing::ecmaScriptFindsAddress(narrow) != client) {
            disagreement("ECMAScript on bytes", text, client);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Two readings of the same bytes: UTF-8, as typed or pasted, and raw UTF-16 code units,
    // which also gives lone surrogates and every character outside ASCII.
    check(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * sizeof(char16_t));
    check(QString::fromUtf16(units.data(), static_cast<qsizetype>(units.size())));
    return 0;
}

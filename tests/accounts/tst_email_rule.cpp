// The e-mail rule of the form pages: a search anywhere in the text with the address
// expression. The expected answers are those of an ECMAScript engine running the same
// expression without flags (case-sensitive, no Unicode mode, UTF-16 code units).

#include <QTest>

#include "utils/forms/email_rule.h"

using namespace delivery;

// Both tables feed forms::validateEmail, which returns nothing for a text that passes and the
// message to show for one that fails. The first table pins the verdicts of the expression, the
// second checks that very long texts still get one.
class TestEmailRule : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersLikeEcmaScript_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        // The text arrives as a NUL-terminated UTF-8 literal. Rows that need an embedded NUL or a
        // lone surrogate cannot use this helper and build their QString themselves.
        const auto row = [](const char* name, const char* utf8, bool passes) {
            QTest::newRow(name) << QString::fromUtf8(utf8) << passes;
        };
        row("empty", "", false);
        row("no at sign", "usuario", false);
        row("plain address", "ana@correo.es", true);
        row("single-letter last label", "ana@x.y", true);
        row("single-letter last label after a long one", "ana@correo.e", true);
        row("digits as labels", "ana@1.2", true);
        row("every mark of the local part", "!#$%&'*+/=?^_`{|}~-@correo.es", true);
        row("domain without a dot", "ana@correo", false);

        // Capitals: the search starts after early ones; the match ends before late ones.
        row("capital first in the local part", "Ana@correo.es", true);
        row("capital just before the at sign", "anA@correo.es", false);
        row("all capitals", "ANA@CORREO.ES", false);
        row("capital in the first label", "ana@Correo.es", false);
        row("capital in the second label", "ana@correo.Es", false);
        row("capitals in the third label", "ana@correo.es.COM", true);

        // Whatever stands around an address does not matter.
        row("words around", "hola ana@correo.es adios", true);
        row("angle brackets around", "<ana@correo.es>", true);
        row("line breaks around", "x\nana@correo.es\n", true);
        row("line break before the at sign", "ana\n@correo.es", false);
        row("dot just before the at sign", "ana.@correo.es", false);
        row("two dots earlier in the local part", "a..b@correo.es", true);
        row("space just before the at sign", "ana @correo.es", false);
        row("two at signs", "ana@@correo.es", false);
        row("empty label", "ana@correo..es", false);

        row("hyphen starting the first label", "ana@-correo.es", false);
        row("hyphen ending the first label", "ana@correo-.es", false);
        row("hyphen inside a label", "ana@cor-reo.es", true);
        row("hyphen starting the last label", "ana@correo.-es", false);
        row("hyphen after the address", "ana@correo.es-", true);

        row("IPv4 literal", "ana@[192.168.0.1]", true);
        row("IPv4 literal of zeros", "ana@[0.0.0.0]", true);
        row("IPv4 literal of 255s", "ana@[255.255.255.255]", true);
        row("IPv4 literal with 256 first", "ana@[256.1.1.1]", false);
        // The closing bracket must follow the fourth number directly, so the search cannot settle
        // for "25" out of "256".
        row("IPv4 literal with 256 last", "ana@[1.1.1.256]", false);
        row("IPv4 literal with 300", "ana@[1.2.3.300]", false);
        row("IPv4 literal with a leading zero", "ana@[01.2.3.4]", false);
        row("IPv4 literal of three numbers", "ana@[1.2.3]", false);
        row("IPv4 literal unclosed", "ana@[1.2.3.4", false);
        // In the fourth place a tag, a colon and some content may stand instead of a number.
        // Capitals are accepted in the content but not in the tag.
        row("tag literal with capitals after the colon", "ana@[1.2.3.ipv6:ABC::1]", true);
        row("tag literal with a capital tag", "ana@[1.2.3.IPV6:1]", false);
        row("tag literal without content", "ana@[1.2.3.x:]", false);
        row("tag literal with a space", "ana@[1.2.3.x:a b]", false);

        // The search cannot fall back to the part after the space either: the quote before the at
        // sign does not belong to an unquoted local part.
        row("quoted with a bare space", "\"Ana Lopez\"@correo.es", false);
        row("quoted with an escaped space", "\"Ana\\ Lopez\"@correo.es", true);
        row("quoted capitals", "\"ANA\"@correo.es", true);
        row("quoted empty", "\"\"@correo.es", true);
        row("quoted with a bare tab", "\"a\tb\"@correo.es", false);
        row("quoted with an escaped tab", "\"a\\\tb\"@correo.es", true);
        row("quoted with an escaped quote", "\"a\\\"b\"@correo.es", true);
        // The length 15 counts the NUL: five bytes for the quoted part, one for the at sign, nine
        // for the domain. Without it the text would end after "a".
        QTest::newRow("quoted with NUL") << QString::fromUtf8("\"a\0b\"@correo.es", 15) << false;
        // The literal is split because a hex escape takes in every hex digit that follows: "\x01b"
        // in one piece would be a single character. Unlike NUL and tab, U+0001 passes in quotes
        // without a backslash.
        row("quoted with U+0001",
            "\"a\x01"
            "b\"@correo.es",
            true);

        // Letters outside ASCII belong to no class: no match can run through them.
        row("accent just before the at sign", "josé@correo.es", false);
        row("non-ASCII letter first", "ñana@correo.es", true);
        row("non-ASCII letter inside the local part", "añb@correo.es", true);
        row("non-ASCII letter in the first label", "ana@correoñ.es", false);
        row("non-ASCII last label", "ana@correo.ñ", false);
        row("non-ASCII letter after the address", "ana@correo.esñ", true);
        row("non-ASCII letter in quotes", "\"josé\"@correo.es", false);
        row("non-ASCII letter after the colon", "ana@[1.2.3.a:é]", false);
        row("emoji first", "😀ana@correo.es", true);
        row("emoji just before the at sign", "ana😀@correo.es", false);
        row("full-width letter in the domain", "ana@ｃorreo.es", false);
        // A lone surrogate has no valid UTF-8 form, so the text is put together from UTF-16 code
        // units.
        QTest::newRow("lone surrogate before the at sign")
            << (QStringLiteral("ana") + QChar(0xD800) + QStringLiteral("@correo.es")) << false;
        QTest::newRow("lone surrogate first")
            << (QChar(0xD800) + QStringLiteral("ana@correo.es")) << true;
    }
    void answersLikeEcmaScript() {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        const std::optional<QString> message = forms::validateEmail(text);
        QCOMPARE(!message.has_value(), passes);
        // A failing text must also bring exactly this message, the same for each kind of failure.
        if (message) QCOMPARE(*message, QStringLiteral("Escribe un email válido"));
    }

    // Inputs that make backtracking engines overflow their stack or run for seconds.
    void longTextsAreJudged_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("passes");
        const QString run(100'000, u'a');
        // Each of the 100,000 letters is a possible start, and none leads to a match because
        // nothing follows the at sign.
        QTest::newRow("letters then an at sign") << run + u'@' << false;
        QTest::newRow("letters without an at sign") << run << false;
        QTest::newRow("letters then an address") << run + QStringLiteral("@correo.es") << true;
        QTest::newRow("dotted labels without an end")
            << QStringLiteral("a@") + QStringLiteral("b.").repeated(50'000) << true;
        // Each at sign is followed by a dot where a label would have to begin, so all 50,000
        // candidates fail.
        QTest::newRow("at signs and dots") << QStringLiteral("a@.").repeated(50'000) << false;
        // The quote is followed by 50,000 escaped spaces and never closed.
        QTest::newRow("open quote") << u'"' + QStringLiteral("\\ ").repeated(50'000) << false;
    }
    void longTextsAreJudged() {
        QFETCH(QString, text);
        QFETCH(bool, passes);
        QCOMPARE(!forms::validateEmail(text).has_value(), passes);
    }
};

// The rule takes plain text and needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestEmailRule)
#include "tst_email_rule.moc"

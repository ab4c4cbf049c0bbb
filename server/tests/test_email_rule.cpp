// The server must accept exactly the addresses the client's form accepts.
#include <QTest>

#include "auth/email_rule.h"

// Feeds a table of texts to passesEmailRule and compares each verdict with the expected one. Many
// rows come in pairs that differ in one detail, to mark where the rule changes its answer.
class EmailRuleTest : public QObject {
    Q_OBJECT

private slots:
    void matchesTheClientRule_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("passes");

        QTest::newRow("empty") << QByteArray("") << false;
        QTest::newRow("no at sign") << QByteArray("ana.example.com") << false;
        QTest::newRow("plain address") << QByteArray("ana@example.com") << true;
        QTest::newRow("one-letter last label") << QByteArray("ana@example.c") << true;
        // The rule looks for an address somewhere in the text; it need not fill the whole of it.
        QTest::newRow("text around an address")
            << QByteArray("mi correo: ana@example.com!") << true;
        QTest::newRow("capital just before @") << QByteArray("anA@example.com") << false;
        QTest::newRow("earlier capitals") << QByteArray("Ana@example.com") << true;
        QTest::newRow("dot just before @") << QByteArray("ana.@example.com") << false;
        QTest::newRow("earlier double dot") << QByteArray("an..a@example.com") << true;
        QTest::newRow("space before @") << QByteArray("ana @example.com") << false;
        QTest::newRow("non-ASCII before @") << QByteArray("ana\xc3\xb1@example.com") << false;
        QTest::newRow("capital in first label") << QByteArray("ana@Example.com") << false;
        QTest::newRow("capital in second label") << QByteArray("ana@example.Com") << false;
        QTest::newRow("capital in third label") << QByteArray("ana@mail.example.Com") << true;
        QTest::newRow("leading hyphen in label") << QByteArray("ana@-example.com") << false;
        QTest::newRow("trailing hyphen in label") << QByteArray("ana@example-.com") << false;
        QTest::newRow("domain without dot") << QByteArray("ana@localhost") << false;
        QTest::newRow("IPv4 literal") << QByteArray("ana@[192.168.0.1]") << true;
        // One above the largest value an IPv4 part can hold.
        QTest::newRow("IPv4 literal above 255") << QByteArray("ana@[192.168.0.256]") << false;
        // Raw strings keep the quotes and the backslash as part of the address.
        QTest::newRow("quoted, capitals, escaped space")
            << QByteArray(R"("Ana\ Maria"@example.com)") << true;
        QTest::newRow("quoted, bare space") << QByteArray(R"("ana maria"@example.com)") << false;
    }

    void matchesTheClientRule() {
        QFETCH(QByteArray, text);
        QFETCH(bool, passes);
        // The length is passed along, so the view does not depend on a terminating NUL.
        QCOMPARE(delivery::passesEmailRule(std::string_view(text.constData(), text.size())),
                 passes);
    }
};

QTEST_APPLESS_MAIN(EmailRuleTest)
#include "test_email_rule.moc"

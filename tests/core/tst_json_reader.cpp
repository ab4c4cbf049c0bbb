// The fast reader (simdjson) must build exactly the value the exact parser builds, number kinds
// included, or step aside so that the exact parser's verdict and error texts stand.

#include <QTest>
#include <cmath>

#include "providers/json/json.h"
#include "providers/json/simd_reader.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::jqs;

namespace {

// Equal values of equal kinds all the way down: 0 and -0.0, 1 and 1u are not the same here.
bool identical(const Json& a, const Json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_number_float()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x == y && std::signbit(x) == std::signbit(y);
    }
    if (a.is_array() || a.is_object()) {
        if (a.size() != b.size()) return false;
        if (a.is_object()) {
            auto i = a.items().begin();
            auto k = b.items().begin();
            for (; i != a.items().end(); ++i, ++k) {
                if (i.key() != k.key() || !identical(i.value(), k.value())) return false;
            }
            return true;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (!identical(a[i], b[i])) return false;
        }
        return true;
    }
    return a == b;
}

std::string nested(int levels) {
    return std::string(static_cast<std::size_t>(levels), '[') +
           std::string(static_cast<std::size_t>(levels), ']');
}

}  // namespace

class TestJsonReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buildsWhatTheExactParserBuilds_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fast");  // whether the fast reader takes it
        const auto row = [](const char* name, const std::string& text, bool fast) {
            QTest::newRow(name) << QByteArray::fromStdString(text) << fast;
        };
        row("catalogue-like",
            jqs("{'status':'success','states':[{'nombre':'Ávila','towns':"
                "[{'nombre':'Adanero'},{'nombre':'Ñ \\u00e9 \\ud83d\\ude00'}]}]}"),
            true);
        row("keys in document order", jqs("{'z':1,'a':2,'m':{'y':[],'b':{}}}"), true);
        row("repeated key keeps its place, takes the last value", jqs("{'a':1,'b':2,'a':3}"), true);
        row("unsigned, negative, real", "[0,1,-1,1.0,1E2,1e-400,0.1]", true);
        row("real minus zero", "[-0.0,1]", true);
        row("real minus zero beside a zero", "[-0.0,0]", false);
        row("largest integers", "[18446744073709551615,-9223372036854775808]", true);
        row("integer minus zero", "[-0]", false);
        row("minus zero after a key", jqs("{'a': -0}"), false);
        row("minus zero inside a text beside a zero", jqs("['2020-01-01',0]"), true);
        row("beyond unsigned 64 bits", "18446744073709551616", false);
        row("below signed 64 bits", "-9223372036854775809", false);
        row("scalar root", jqs("'text'"), true);
        row("white space around", " \t\n true \r\n", true);
        row("512 levels", nested(512), true);
        row("513 levels", nested(513), false);
        row("escaped nul and controls", jqs("['\\u0000\\b\\f\\n\\r\\t\\/']"), true);
    }

    void buildsWhatTheExactParserBuilds() {
        QFETCH(QByteArray, text);
        QFETCH(bool, fast);
        const std::string bytes = text.toStdString();
        const std::optional<Json> read = json::readWithSimdjson(bytes);
        QCOMPARE(read.has_value(), fast);
        // The library's own parser, which json::parse runs when the fast reader steps aside.
        const Json exact = Json::parse(bytes);
        if (read) QVERIFY(identical(*read, exact));
    }

    // Texts the exact parser refuses, the fast reader leaves to it.
    void leavesFaultsToTheExactParser_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("two values") << QByteArray("{} {}");
        QTest::newRow("lone low surrogate") << QByteArray("\"\\udc00\"");
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud800x\"");
        QTest::newRow("overlong form") << QByteArray("\"\xC0\x80\"");
        QTest::newRow("encoded surrogate") << QByteArray("\"\xED\xA0\x80\"");
        QTest::newRow("number overflow") << QByteArray("1e400");
        QTest::newRow("leading zero") << QByteArray("01");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("control character in a text") << QByteArray("\"a\tb\"");
    }

    void leavesFaultsToTheExactParser() {
        QFETCH(QByteArray, text);
        QVERIFY(!json::readWithSimdjson(text.toStdString()));
    }
};

QTEST_MAIN(TestJsonReader)
#include "tst_json_reader.moc"

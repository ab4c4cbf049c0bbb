// The fast reader (simdjson) must build exactly the value the exact parser builds, number kinds
// included, or step aside so that the exact parser's verdict and error texts stand. The same
// holds for the documents it keeps unbuilt, read through their Refs.

#include <QTest>
#include <cmath>

#include "providers/errors/errors.h"
#include "providers/json/json.h"
#include "providers/json/json_document.h"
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

        // Kept unbuilt, the document reads back as the same value; what the fast reader
        // leaves, the document leaves too, and fails where json::parse does (past its depth).
        bool parses = true;
        try {
            json::parse(bytes);
        } catch (const errors::FormatError&) {
            parses = false;
        }
        if (!parses) {
            QVERIFY_THROWS_EXCEPTION(errors::FormatError, json::readDocument(bytes));
            return;
        }
        const json::Document document = json::readDocument(bytes);
        if (!fast) QVERIFY(!document.readWhereItLies());
        QVERIFY(identical(document.toJson(), exact));
        QCOMPARE(document.root().type(), exact.type());
        QCOMPARE(document.root().size(), exact.is_structured() ? exact.size() : 0u);
    }

    // Reading a document's values in place answers as reading the built tree does.
    void refsReadAsTheBuiltTree_data() {
        QTest::addColumn<bool>("fast");
        QTest::newRow("read where it lies") << true;
        QTest::newRow("built tree") << false;
    }
    void refsReadAsTheBuiltTree() {
        QFETCH(bool, fast);
        const std::string text =
            jqs("{'a':1,'s':'Ñu','b':[{'nombre':'x'},-2,2.5,null,true],'a':'last'}");
        const json::Document doc =
            fast ? json::readDocument(text) : json::Document(Json::parse(text));
        QCOMPARE(doc.readWhereItLies(), fast);
        const json::Ref root = doc.root();
        QVERIFY(root.isObject());
        QCOMPARE(root.size(), 3u);
        QCOMPARE(root.member("a").text(), std::optional<std::string_view>("last"));
        QCOMPARE(root.member("s").text(), std::optional<std::string_view>("Ñu"));
        QVERIFY(!root.member("missing"));
        QVERIFY(!root.member("b").text());
        QVERIFY(!root.member("b").member("nombre"));  // a list has no members
        const std::vector<json::Ref> items = root.member("b").elements();
        QCOMPARE(items.size(), 5u);
        QCOMPARE(items[0].member("nombre").text(), std::optional<std::string_view>("x"));
        QCOMPARE(items[1].type(), Json::value_t::number_integer);
        QCOMPARE(items[2].type(), Json::value_t::number_float);
        QCOMPARE(items[3].type(), Json::value_t::null);
        QVERIFY(items[3]);  // a null is a value, unlike a missing member
        QCOMPARE(items[4].type(), Json::value_t::boolean);
        QVERIFY(items[0].elements().empty());  // an object has no elements
        QVERIFY(identical(items[0].toJson(), Json{{"nombre", "x"}}));
        // Re-rooted, it is the same value.
        const json::Document inner = doc.at(root.member("b"));
        QVERIFY(identical(inner.toJson(), Json::parse(text)["b"]));
        QVERIFY(inner.sameAs(doc.at(root.member("b"))));
        QVERIFY(!inner.sameAs(doc));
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
        // A document of it fails as the exact parser does, with the same text.
        QString expected, raised;
        try {
            json::parse(text.toStdString());
        } catch (const errors::FormatError& e) {
            expected = QString::fromUtf8(e.what());
        }
        try {
            json::readDocument(text.toStdString());
        } catch (const errors::FormatError& e) {
            raised = QString::fromUtf8(e.what());
        }
        QVERIFY(!expected.isEmpty());
        QCOMPARE(raised, expected);
    }
};

QTEST_MAIN(TestJsonReader)
#include "tst_json_reader.moc"

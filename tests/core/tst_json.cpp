/*
 * Pins down how JSON text is parsed and how a value is written back in three shapes: an unquoted
 * text form, compact JSON text and ASCII-only header text. Several tests are tables: a _data
 * method fills rows, and Qt Test runs the method of the same base name once per row, which fetches
 * the columns by name. The expected strings are exact, so a changed space, exponent or error
 * position fails a row. The tests share no state and can run in any order.
 */
#include <QTest>
#include <algorithm>

#include "test_support.h"

#include "providers/errors/errors.h"
#include "providers/json/json.h"

using namespace delivery;

namespace {
QString j(const char* singleQuoted) {
    // jq yields UTF-8 bytes with double quotes in place of the single ones; decoding them as UTF-8
    // keeps letters such as ñ whole in the QString columns.
    return QString::fromUtf8(delivery::testing::jq(singleQuoted));
}
}  // namespace
using delivery::testing::jq;
using delivery::testing::jqs;

class TestJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row holds the JSON to parse, then the two renderings expected of it. They differ where
    // texts, keys or separators occur; plain numbers, true and null read alike in both.
    void textFormAndJsonText_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("textForm");
        QTest::addColumn<QString>("jsonText");

        QTest::newRow("text") << j("'plain ñ'") << "plain ñ" << j("'plain ñ'");
        QTest::newRow("integer") << "42"
                                 << "42"
                                 << "42";
        QTest::newRow("negative") << "-7"
                                  << "-7"
                                  << "-7";
        // The trailing .0 must survive, or a real would read back as an integer.
        QTest::newRow("whole real") << "80.0"
                                    << "80.0"
                                    << "80.0";
        QTest::newRow("real") << "0.1"
                              << "0.1"
                              << "0.1";
        QTest::newRow("small real") << "0.000001"
                                    << "0.000001"
                                    << "0.000001";
        // Small reals change notation between these two rows: 0.000001 is written out in full,
        // 1.5e-7 keeps its exponent.
        QTest::newRow("tiny real") << "1.5e-7"
                                   << "1.5e-7"
                                   << "1.5e-7";
        // Large reals change notation too: 1e20 is spelled out with its zeros and .0, while 1e21
        // in the next row becomes 1e+21.
        QTest::newRow("large whole real") << "1e20"
                                          << "100000000000000000000.0"
                                          << "100000000000000000000.0";
        QTest::newRow("huge real") << "1e21"
                                   << "1e+21"
                                   << "1e+21";
        QTest::newRow("true") << "true"
                              << "true"
                              << "true";
        QTest::newRow("null") << "null"
                              << "null"
                              << "null";
        QTest::newRow("empty list") << "[]"
                                    << "[]"
                                    << "[]";
        QTest::newRow("list") << j("['a', 1, null]") << "[a, 1, null]" << j("['a',1,null]");
        // The text form does not escape or quote, so it cannot be parsed back: these five texts
        // print as if they were more, and the empty one leaves nothing between two commas.
        QTest::newRow("list of texts")
            << j("['a.jpg', 'b, c', '[x]', '', 'ñ']") << "[a.jpg, b, c, [x], , ñ]"
            << j("['a.jpg','b, c','[x]','','ñ']");
        QTest::newRow("object keeps order")
            << j("{'z': 1, 'a': 'x'}") << "{z: 1, a: x}" << j("{'z':1,'a':'x'}");
        QTest::newRow("list of object")
            << j("[{'provincia': 'A', 'municipio': 'B'}]") << "[{provincia: A, municipio: B}]"
            << j("[{'provincia':'A','municipio':'B'}]");
        QTest::newRow("nested") << j("{'a': [{'b': []}, {}]}") << "{a: [{b: []}, {}]}"
                                << j("{'a':[{'b':[]},{}]}");
        // After jq the input holds an escaped quote, an escaped backslash followed by a plain n,
        // then newline, tab, U+0001 and a slash. The text form shows the decoded characters; the
        // JSON text escapes them again but leaves the slash bare.
        QTest::newRow("escapes") << j("'q\\'b\\\\n\\n\\t\\u0001/'") << "q\"b\\n\n\t\x01/"
                                 << j("'q\\'b\\\\n\\n\\t\\u0001/'");
        QTest::newRow("empty object") << "{}"
                                      << "{}"
                                      << "{}";
    }
    void textFormAndJsonText() {
        QFETCH(QString, input);
        QFETCH(QString, textForm);
        QFETCH(QString, jsonText);
        const Json value = json::parse(input.toStdString());
        QCOMPARE(json::qstr(json::textForm(value)), textForm);
        QCOMPARE(json::qstr(json::text(value)), jsonText);
        // A list of texts written straight from the texts reads the same.
        if (value.is_array() &&
            std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); })) {
            // This goes through the overload that takes a vector of strings. The empty list also
            // gets here, since all_of holds for an empty range.
            QCOMPARE(json::qstr(json::textForm(value.get<std::vector<std::string>>())), textForm);
        }
        // A value that is ASCII throughout goes into a header exactly as into a body.
        const std::string ascii = jsonText.toStdString();
        // The mask tests the top bit, which works whether char is signed or not. Rows with ñ skip
        // this check because their header form differs from their body form.
        if (std::all_of(ascii.begin(), ascii.end(), [](char c) { return (c & 0x80) == 0; })) {
            QCOMPARE(json::headerText(value), ascii);
        }
    }

    // A header value carries ASCII alone: what is not ASCII travels as \u escapes, and a JSON
    // reader reads back the same value.
    void headerTextEscapesWhatIsNotAscii_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("headerText");
        QTest::newRow("accented capital") << jq("{'co_provincia':'05','nombre':'Ávila'}")
                                          << jq("{'co_provincia':'05','nombre':'\\u00c1vila'}");
        QTest::newRow("eñe") << jq("{'name':'niño.png'}") << jq("{'name':'ni\\u00f1o.png'}");
        QTest::newRow("three bytes") << jq("'Zona €'") << jq("'Zona \\u20ac'");
        // The four bytes encode U+1F600. Less 0x10000 that is 0xF600; its upper ten bits, 0x3D,
        // give d83d and its lower ten, 0x200, give de00.
        QTest::newRow("above U+FFFF, a surrogate pair")
            << QByteArray("\"a\xF0\x9F\x98\x80\"") << QByteArray("\"a\\ud83d\\ude00\"");
        QTest::newRow("key") << jq("{'año':1}") << jq("{'a\\u00f1o':1}");
        QTest::newRow("beside escapes") << jq("'Á\\n\\'\\\\'") << jq("'\\u00c1\\n\\'\\\\'");
        QTest::newRow("control characters escaped as before")
            << jq("'a\\u0001\\u001fb'") << jq("'a\\u0001\\u001fb'");
        // 0x7F is still ASCII, so it passes through as the raw byte.
        QTest::newRow("delete stays") << QByteArray("\"a\x7F\"") << QByteArray("\"a\x7F\"");
    }
    void headerTextEscapesWhatIsNotAscii() {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, headerText);
        const Json value = json::parse(input.toStdString());
        const std::string sent = json::headerText(value);
        QCOMPARE(QByteArray::fromStdString(sent), headerText);
        QVERIFY(std::all_of(sent.begin(), sent.end(), [](char c) { return (c & 0x80) == 0; }));
        // Parsing what was sent must give the original value, so the escaping loses nothing.
        QVERIFY(json::parse(sent) == value);
    }

    void headerTextRefusesWhatIsNotUtf8() {
        // 0xF1 opens a four-byte UTF-8 sequence, but an o follows instead of a continuation byte.
        // The value is built directly in code, so the bad byte first meets a check when the header
        // is written, and the failure must surface as FormatError.
        QVERIFY_THROWS_EXCEPTION(errors::FormatError,
                                 json::headerText(Json{{"name", std::string("ni\xF1o.png")}}));
    }

    // Object keys keep insertion order; a map sorted by key would put email ahead of password and
    // fail here.
    void insertionOrderReachesJsonText() {
        Json form = Json::object();
        form["password"] = "x";
        form["email"] = "a@b.es";
        form["password"] = "y";  // replacing keeps the first position
        QCOMPARE(json::text(form), (jqs("{'password':'y','email':'a@b.es'}")));
    }

    void secretsLeftOutAtAnyDepth() {
        // One token sits at the top and another inside an object within a list, so removal has to
        // descend through both kinds of container. The list and its remaining key n must stay.
        const Json record =
            json::parse(jqs("{'email': 'a@b.es', 'password': 'p', 'token': 't', 'user': [{'token': "
                            "'u', 'n': 1}]}"));
        QCOMPARE(json::textForm(json::withoutSecrets(record)),
                 std::string("{email: a@b.es, user: [{n: 1}]}"));
    }

    void strictParseRefuses_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("html") << QByteArray("<html><body>502</body></html>");
        QTest::newRow("two values") << QByteArray("{} {}");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        QTest::newRow("comment") << QByteArray("{} // done");
        // Written as a raw QByteArray because jq would turn the quotes into valid ones.
        QTest::newRow("single quotes") << QByteArray("{'a': 1}");
        QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("bare word") << QByteArray("success");
        // The brackets balance, so depth is the sole reason for refusal: one level beyond
        // kMaxDepth. whiteSpaceAroundValueAccepted covers the other side of the limit.
        QTest::newRow("too deep") << QByteArray(json::kMaxDepth + 1, '[') +
                                         QByteArray(json::kMaxDepth + 1, ']');
    }
    void strictParseRefuses() {
        QFETCH(QByteArray, text);
        QVERIFY_THROWS_EXCEPTION(errors::FormatError, json::parse(text.toStdString()));
    }

    // A reply's text never reaches an error message: a token cut off in the middle would be
    // written out by the top level. The place in the text stays.
    void parseErrorsNameThePlaceNotTheText_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        // The text is 19 characters long, ten up to the opening quote of the value and nine of the
        // secret, so the error lies at column 20, just past the end.
        QTest::newRow("cut off inside a string")
            << jq("{'token':'SECRET-HA")
            << "Invalid JSON at line 1, column 20 (byte 20): syntax "
               "error while parsing value - invalid string: missing "
               "closing quote";
        QTest::newRow("control character inside a string")
            << QByteArray("{\"token\":\"SECRET\x02HALF\"}")
            << "Invalid JSON at line 1, column 17 (byte 17): syntax error while parsing value - "
               "invalid string: control character U+0002 (STX) must be escaped to \\u0002";
        QTest::newRow("bare word") << QByteArray("SECRETWORD")
                                   << "Invalid JSON at line 1, column 1 (byte 1): syntax "
                                      "error while parsing value - invalid literal";
        // The position is that of the number's last digit: the bracket is column 1 and 1e99999
        // fills columns 2 to 8.
        QTest::newRow("number too large") << QByteArray("[1e99999]")
                                          << "Invalid JSON at line 1, column 8 (byte 8): number "
                                             "overflow";
        // The column restarts on each line while the byte count runs on: the first two lines take
        // 2 and 10 bytes with their newlines, and 12 more reach the S of the third.
        QTest::newRow("place on a later line")
            << QByteArray("{\n  \"a\": 1,\n  \"token\": SECRET\n}")
            << "Invalid JSON at line 3, column 12 (byte 24): syntax error while parsing value - "
               "invalid literal";
        QTest::newRow("second value") << QByteArray("{} SECRET")
                                      << "Invalid JSON at line 1, column 4 (byte 4): syntax error "
                                         "while parsing value - invalid literal; expected end of "
                                         "input";
    }
    void parseErrorsNameThePlaceNotTheText() {
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        try {
            json::parse(text.toStdString());
            // Without this a text that parsed would pass unnoticed, as the comparison sits in the
            // catch block.
            QFAIL("parsed");
        } catch (const errors::FormatError& e) {
            // Comparing the whole message, not a part of it, also catches any quoted input
            // appended to it.
            QCOMPARE(QString::fromUtf8(e.what()), message);
        }
    }

    void whiteSpaceAroundValueAccepted() {
        QVERIFY(json::parse(" \t\r\n{\"a\":1}\n ") == Json({{"a", 1}}));
        // Exactly kMaxDepth nested lists must still parse, which fixes the limit as inclusive.
        const std::string deepest =
            std::string(json::kMaxDepth, '[') + std::string(json::kMaxDepth, ']');
        QVERIFY(json::parse(deepest).is_array());
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"

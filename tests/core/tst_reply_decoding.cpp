/*
 * Checks how the bytes of an HTTP reply become text, then JSON, then a payload the application can
 * use. The decoding tests build a reply in memory and pass it to the decoders, so no server or
 * network takes part. The envelope and payload tests start one step later, from JSON parsed
 * directly. Bad bytes, charsets or JSON syntax must surface as FormatError, and well-formed JSON
 * of the wrong shape as TypeError. The tests share no state and can run in any order.
 */
#include <QTest>

#include "test_support.h"

#include "providers/errors/errors.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"

using namespace delivery;
using delivery::testing::jq;
using delivery::testing::jqs;

namespace {

// A null content type leaves the header out, while an empty one still adds a header with an empty
// value. The test is isNull() and not isEmpty() because the two cases have different verdicts:
// latin-1 text for the first, a FormatError for the second.
http::HttpResponse replyWith(const QByteArray& contentType, const QByteArray& body) {
    http::HttpResponse r;
    r.status = 200;
    if (!contentType.isNull()) r.headers.add("Content-Type", contentType.toStdString());
    r.body = body.toStdString();
    return r;
}

}  // namespace

// Qt Test runs a slot once for each row that the slot of the same name plus "_data" has added.
// Renaming one of a pair without the other cuts the test off from its rows.
class TestReplyDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType");  // null: no header at all
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");  // null: decoding fails

        // One character in two bytes, so the result shows which charset was applied: UTF-8 gives
        // ñ, while latin-1 reads C3 as Ã and B1 as ±.
        const QByteArray utf8Enye = "\xC3\xB1";
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8") << utf8Enye
                               << QStringLiteral("ñ");
        QTest::newRow("UTF-8 in capitals")
            << QByteArray("application/json; charset=UTF-8") << utf8Enye << QStringLiteral("ñ");
        QTest::newRow("quoted charset")
            << QByteArray("application/json; charset=\"utf-8\"") << utf8Enye << QStringLiteral("ñ");
        QTest::newRow("no charset is latin-1: two characters")
            << QByteArray("application/json") << utf8Enye << QStringLiteral("Ã±");
        QTest::newRow("no content type is latin-1")
            << QByteArray() << utf8Enye << QStringLiteral("Ã±");
        // The name lacks the hyphen of "utf-8" and is not taken as an alias of it. An unknown name
        // falls back to latin-1 and raises no error.
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("text/plain; charset=utf8") << utf8Enye << QStringLiteral("Ã±");
        QTest::newRow("latin1 alias") << QByteArray("text/plain; charset=latin1")
                                      << QByteArray("\xF1") << QStringLiteral("ñ");
        QTest::newRow("us-ascii") << QByteArray("text/plain; charset=US-ASCII") << QByteArray("abc")
                                  << QStringLiteral("abc");
        // F1 is 241, above the ASCII limit of 127. A declared ASCII charset is held to, with no
        // fallback to latin-1.
        QTest::newRow("ascii refuses high byte")
            << QByteArray("text/plain; charset=ascii") << QByteArray("\xF1") << QString();
        // C3 opens a two-byte sequence and the body ends before the second byte.
        QTest::newRow("malformed utf-8")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xC3") << QString();
        // C0 AF would spell "/" (U+002F) in two bytes, where UTF-8 allows only the one-byte form.
        QTest::newRow("overlong utf-8")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xC0\xAF") << QString();
        // ED A0 80 works out to U+D800, half of a surrogate pair, which UTF-8 may not encode.
        QTest::newRow("utf-8 surrogate") << QByteArray("application/json; charset=utf-8")
                                         << QByteArray("\xED\xA0\x80") << QString();
        QTest::newRow("invalid media type")
            << QByteArray("application json") << QByteArray("{}") << QString();
        QTest::newRow("empty content type") << QByteArray("") << QByteArray("{}") << QString();
        QTest::newRow("parameter without value")
            << QByteArray("application/json; charset") << QByteArray("{}") << QString();
    }
    void charsets() {
        // The names and types fetched must match the columns added in the data slot, as Qt Test
        // looks them up at run time.
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        const http::HttpResponse reply = replyWith(contentType, body);
        if (text.isNull()) {
            QVERIFY_THROWS_EXCEPTION(errors::FormatError, http::decodeReplyText(reply));
        } else {
            QCOMPARE(json::qstr(http::decodeReplyText(reply)), text);
        }
    }

    // A long reply kept as a document decodes as the built reply does, charset by charset,
    // with the same verdicts and error texts.
    void documentsDecodeAsValues_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        const QByteArray json = "application/json";
        const QByteArray utf8 = "application/json; charset=utf-8";
        QTest::newRow("utf-8") << utf8 << QByteArray(jq("{'states':[{'nombre':'\xC3\x91'}]}"));
        // The second and third escapes form one surrogate pair, D83D DE00, which stands for the
        // single character U+1F600.
        QTest::newRow("utf-8 escapes") << utf8 << QByteArray(jq("['\\u00f1\\ud83d\\ude00']"));
        QTest::newRow("latin-1 by default") << json << QByteArray(jq("{'nombre':'\xF1'}"));
        QTest::newRow("us-ascii") << QByteArray("application/json; charset=us-ascii")
                                  << QByteArray(jq("{'a':[1,-1,2.5]}"));
        QTest::newRow("malformed utf-8") << utf8 << QByteArray(jq("{'a':'\xC3'}"));
        // The row does not say whether the mark is accepted, only that both decoders treat it
        // alike. The same holds for the other rows, which carry no expected result.
        QTest::newRow("byte order mark") << utf8 << QByteArray("\xEF\xBB\xBF{}");
        QTest::newRow("ascii refuses a high byte")
            << QByteArray("application/json; charset=us-ascii") << QByteArray("[\"\xF1\"]");
        QTest::newRow("not JSON") << utf8 << QByteArray("<html>500</html>");
        QTest::newRow("integer minus zero") << utf8 << QByteArray("[-0,0]");
        QTest::newRow("repeated key") << utf8 << QByteArray(jq("{'a':1,'a':2}"));
    }
    void documentsDecodeAsValues() {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        const http::HttpResponse reply = replyWith(contentType, body);
        QString expectedError, error;
        Json expected, decoded;
        // Each decoder has its own try block, so a failure of the first does not skip the second.
        // After a FormatError the Json keeps its default value, which lets the comparison of
        // values below also hold for rows where both fail.
        try {
            expected = http::decodeReplyJson(reply);
        } catch (const errors::FormatError& e) {
            expectedError = QString::fromUtf8(e.what());
        }
        try {
            // The conversion stays inside the try block, so a FormatError counts whether it comes
            // from reading the document or from turning it into values.
            decoded = http::decodeReplyDocument(reply).toJson();
        } catch (const errors::FormatError& e) {
            error = QString::fromUtf8(e.what());
        }
        // Compared first, so that when only one decoder fails, the report shows its error text
        // against an empty one.
        QCOMPARE(error, expectedError);
        QVERIFY(decoded == expected);
        if (error.isEmpty()) {
            QCOMPARE(decoded.dump(), expected.dump());  // the same number kinds and key order
        }
    }

    // The header comes from the reply: the error names the place, not the text.
    void invalidMediaTypeIsNotQuoted() {
        // Caught by hand because the message itself is checked. Counting from zero, "text/plain;
        // token=" fills positions 0 to 17 and SECRET 18 to 23, so the slash that breaks the
        // unquoted value is at 24.
        try {
            http::decodeReplyText(replyWith("text/plain; token=SECRET/HALF", "{}"));
            QFAIL("decoded");
        } catch (const errors::FormatError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("Invalid media type at position 24"));
        }
    }

    void envelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("success") << QByteArray(jq("{'status':'success'}")) << true;
        QTest::newRow("letter case differs") << QByteArray(jq("{'status':'Success'}")) << false;
        QTest::newRow("other status") << QByteArray(jq("{'status':'error'}")) << false;
        QTest::newRow("no status") << QByteArray(jq("{'states':[]}")) << false;
        // A status of the wrong type is a plain refusal and returns false. Only a body that is not
        // an object at all throws.
        QTest::newRow("status not a text") << QByteArray(jq("{'status':true}")) << false;
    }
    void envelope() {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QCOMPARE(service::isAccepted(json::parse(body.toStdString())), accepted);
    }

    void replyMustBeAnObject_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("array") << QByteArray("[]");
        // The bare word is not enough: the status has to sit inside an object.
        QTest::newRow("string") << QByteArray(jq("'success'"));
        QTest::newRow("number") << QByteArray("200");
        QTest::newRow("null") << QByteArray("null");
    }
    void replyMustBeAnObject() {
        QFETCH(QByteArray, body);
        QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                 service::isAccepted(json::parse(body.toStdString())));
    }

    void listPayloads() {
        const Json ok = json::parse(jqs("{'status':'success','states':[{'a':1},{}]}"));
        QCOMPARE(service::objectListPayload(ok, "states").size(), std::size_t(2));
        // An empty list is a valid payload. The body has no status either, since taking the list
        // out does not check acceptance, which callers ask of isAccepted.
        QVERIFY(service::objectListPayload(json::parse(jqs("{'states':[]}")), "states") ==
                Json::array());

        // In turn: the key is missing, an object stands in place of the list, one element is not
        // an object, and a text merely looks like a list. The single 1 after a valid {} refuses
        // the whole list, so no shortened list is returned.
        for (const std::string& bad : {jqs("{'status':'success'}"), jqs("{'states':{}}"),
                                       jqs("{'states':[{}, 1]}"), jqs("{'states':'[]'}")}) {
            QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                     service::objectListPayload(json::parse(bad), "states"));
        }
        // The same rules over a kept document, which hands on the list itself.
        const json::Document kept = json::readDocument(json::text(ok));
        QVERIFY(service::isAccepted(kept.root()));
        QVERIFY(service::objectListPayload(kept, "states").toJson() == ok["states"]);
        // The temporary document lives until the end of the full expression, so its root is still
        // valid during the call.
        QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                 service::isAccepted(json::readDocument("[]").root()));
        for (const std::string& bad : {jqs("{'status':'success'}"), jqs("{'states':{}}"),
                                       jqs("{'states':[{}, 1]}"), jqs("{'states':'[]'}")}) {
            QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                     service::objectListPayload(json::readDocument(bad), "states"));
        }
        // The parentheses around the expected vector keep the macro from splitting its arguments
        // at the comma inside the braces.
        QCOMPARE(
            service::textListPayload(json::parse(jqs("{'images':['a.jpg','b.png']}")), "images"),
            (std::vector<std::string>{"a.jpg", "b.png"}));
        // The number 3 is not turned into the text "3"; one such element refuses the list.
        QVERIFY_THROWS_EXCEPTION(
            errors::TypeError,
            service::textListPayload(json::parse(jqs("{'images':['a.jpg',3]}")), "images"));
    }
};

// Runs without a GUI, so no display is needed. The moc include after it is required because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestReplyDecoding)
#include "tst_reply_decoding.moc"

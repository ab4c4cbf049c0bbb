#include <QTest>

#include "test_support.h"

#include "providers/errors/errors.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"

using namespace delivery;
using delivery::testing::jq;
using delivery::testing::jqs;

namespace {

http::HttpResponse replyWith(const QByteArray& contentType, const QByteArray& body) {
    http::HttpResponse r;
    r.status = 200;
    if (!contentType.isNull()) r.headers.add("Content-Type", contentType.toStdString());
    r.body = body.toStdString();
    return r;
}

}  // namespace

class TestReplyDecoding : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void charsets_data() {
        QTest::addColumn<QByteArray>("contentType");  // null: no header at all
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");  // null: decoding fails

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
        QTest::newRow("unknown charset is latin-1")
            << QByteArray("text/plain; charset=utf8") << utf8Enye << QStringLiteral("Ã±");
        QTest::newRow("latin1 alias") << QByteArray("text/plain; charset=latin1")
                                      << QByteArray("\xF1") << QStringLiteral("ñ");
        QTest::newRow("us-ascii") << QByteArray("text/plain; charset=US-ASCII") << QByteArray("abc")
                                  << QStringLiteral("abc");
        QTest::newRow("ascii refuses high byte")
            << QByteArray("text/plain; charset=ascii") << QByteArray("\xF1") << QString();
        QTest::newRow("malformed utf-8")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xC3") << QString();
        QTest::newRow("overlong utf-8")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\xC0\xAF") << QString();
        QTest::newRow("utf-8 surrogate") << QByteArray("application/json; charset=utf-8")
                                         << QByteArray("\xED\xA0\x80") << QString();
        QTest::newRow("invalid media type")
            << QByteArray("application json") << QByteArray("{}") << QString();
        QTest::newRow("empty content type") << QByteArray("") << QByteArray("{}") << QString();
        QTest::newRow("parameter without value")
            << QByteArray("application/json; charset") << QByteArray("{}") << QString();
    }
    void charsets() {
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

    // The header comes from the reply: the error names the place, not the text.
    void invalidMediaTypeIsNotQuoted() {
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
        QVERIFY(service::objectListPayload(json::parse(jqs("{'states':[]}")), "states") ==
                Json::array());

        for (const std::string& bad : {jqs("{'status':'success'}"), jqs("{'states':{}}"),
                                       jqs("{'states':[{}, 1]}"), jqs("{'states':'[]'}")}) {
            QVERIFY_THROWS_EXCEPTION(errors::TypeError,
                                     service::objectListPayload(json::parse(bad), "states"));
        }
        QCOMPARE(
            service::textListPayload(json::parse(jqs("{'images':['a.jpg','b.png']}")), "images"),
            (std::vector<std::string>{"a.jpg", "b.png"}));
        QVERIFY_THROWS_EXCEPTION(
            errors::TypeError,
            service::textListPayload(json::parse(jqs("{'images':['a.jpg',3]}")), "images"));
    }
};

QTEST_GUILESS_MAIN(TestReplyDecoding)
#include "tst_reply_decoding.moc"

// The user service: what it sends to "/login" and "/registro", and the record it makes of
// every kind of reply.

#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/user_provider.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

// Runs the real provider and curl client against a scripted server on the local machine, rebuilt
// for every test and data row. A test queues a reply, awaits loginMap or registroMap and compares
// the returned record, or the error thrown, together with the lines written to stdout. Three
// outcomes are told apart: an accepted envelope gives the first user record with the message
// added, a refused one gives the message alone, and an accepted one of the wrong shape fails. The
// envelope's status text decides between them, not the HTTP status.
class TestUserProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<http::CurlHttpClient> http;
    // Reaches the client through the raw pointer put in its environment, so it must go before the
    // client does. Declaring it last gives that order on destruction, and cleanup() follows it
    // too.
    std::unique_ptr<UserProvider> provider;

    // Spells out the entire request, so an extra header, such as the Accept that curl adds by
    // default, or a changed order fails the comparison. The length counts bytes, not characters:
    // the login body with "niño" has 37 characters but 38 bytes, as ñ takes two in UTF-8.
    QByteArray expectedRequest(const QByteArray& path, const QByteArray& body) const {
        return "POST " + path +
               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) +
               "\r\nContent-Type: application/json; charset=utf-8\r\nAuthorization:\r\n"
               "Content-Length: " +
               QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private Q_SLOTS:
    // The server comes first because the provider's environment needs its base URL.
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        provider = std::make_unique<UserProvider>(
            testing::serviceEnv(http.get(), nullptr, server->baseUrl()));
    }
    void cleanup() {
        provider.reset();
        http.reset();
        server.reset();
    }

    void sendsTheFormAsGivenWithAnEmptyAuthorization() {
        const QByteArray accepted =
            jq("{'status':'success','mensaje':'ok','user':[{'email':'a@b.es','token':'t'}]}");
        server->enqueue(Reply::json(accepted));
        server->enqueue(Reply::json(accepted));
        // Keys in the order the user first filled the fields, not sorted.
        const Json login = Json::parse(jqs("{'password':'pw','email':'niño@b.es'}"));
        await(provider->loginMap(login));
        // Parsing must keep the keys in the order written, as the body is compared byte for byte;
        // a sorting map would put apellido first.
        const Json registro = Json::parse(
            jqs("{'tel':'6','email':'a@b.es','password':'pw','nombre':'N','apellido':'A'}"));
        await(provider->registroMap(registro));

        QCOMPARE(server->requests().at(0).raw,
                 expectedRequest("/login", jq("{'password':'pw','email':'niño@b.es'}")));
        // Still empty after an accepted login.
        QCOMPARE(server->requests().at(1).raw,
                 expectedRequest("/registro", jq("{'tel':'6','email':'a@b.es','password':'pw',"
                                                 "'nombre':'N','apellido':'A'}")));
    }

    void acceptedReplyGivesTheFirstRecordWithTheMessage_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("record");
        // The message stands first in the envelope but is expected at the end of the record, where
        // a newly added key goes.
        QTest::newRow("message appended last")
            << jq("{'mensaje':'Bienvenido','status':'success','user':[{'email':'a@b.es',"
                  "'token':'t1','nombre':'Ana'}]}")
            << 200 << jq("{'email':'a@b.es','token':'t1','nombre':'Ana','mensaje':'Bienvenido'}");
        // The record brings a mensaje of its own, and the envelope's text wins over it.
        QTest::newRow("message replaced in place")
            << jq("{'status':'success','user':[{'mensaje':'viejo','email':'a@b.es'}],"
                  "'mensaje':'nuevo'}")
            << 200 << jq("{'mensaje':'nuevo','email':'a@b.es'}");
        QTest::newRow("second record ignored")
            << jq("{'status':'success','mensaje':'m','user':[{'n':1},{'n':2}]}") << 200
            << jq("{'n':1,'mensaje':'m'}");
        // The HTTP status is reported but does not turn success into failure. The empty record
        // ends up holding the message alone.
        QTest::newRow("status 500 with a success envelope")
            << jq("{'status':'success','mensaje':'m','user':[{}]}") << 500 << jq("{'mensaje':'m'}");
    }
    void acceptedReplyGivesTheFirstRecordWithTheMessage() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, record);
        server->enqueue(Reply::json(reply, status));
        TraceRecorder trace;
        QVERIFY(await(provider->loginMap(Json{{"email", "a@b.es"}})) ==
                Json::parse(record.toStdString()));
        QCOMPARE(trace.stdoutLines.first(), QStringLiteral("Status code: %1").arg(status));
        // The marker differs by call: logging in writes "userprovider34", registering writes
        // "userprovider33".
        QCOMPARE(trace.stdoutLines.at(1), QStringLiteral("userprovider34"));
    }

    void successTraceLinesLeaveOutPasswordAndToken() {
        server->enqueue(Reply::json(jq("{'status':'success','mensaje':'Alta hecha','user':"
                                       "[{'email':'a@b.es','password':'pw','tel':600}]}"),
                                    201));
        TraceRecorder trace;
        await(provider->registroMap(
            Json::parse(jqs("{'email':'a@b.es','password':'pw','nombre':'Ana'}"))));
        // The form is written as JSON and the returned record as unquoted map text, and the
        // password is left out of both although both contain one. The numeric tel is printed as it
        // is.
        QCOMPARE(trace.stdoutLines,
                 QStringList({"Status code: 201", "userprovider33",
                              jq("{'email':'a@b.es','nombre':'Ana'}"),
                              "{email: a@b.es, tel: 600, mensaje: Alta hecha}"}));
        QVERIFY(trace.devLogLines.isEmpty());
    }

    void refusedReplyGivesTheMessageAlone_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("record");
        QTest::newRow("401 with a message") << jq("{'status':'error','mensaje':'Clave incorrecta'}")
                                            << 401 << jq("{'mensaje':'Clave incorrecta'}");
        QTest::newRow("200 with the same envelope")
            << jq("{'status':'error','mensaje':'Clave incorrecta'}") << 200
            << jq("{'mensaje':'Clave incorrecta'}");
        // The key is present with a null value instead of being absent, so a caller can look it up
        // without checking for it first.
        QTest::newRow("no message") << jq("{'status':'error'}") << 409 << jq("{'mensaje':null}");
        // A refusal passes on whatever type the message has; a text is demanded only of an
        // accepted reply.
        QTest::newRow("message of another type kept as decoded")
            << jq("{'status':'fail','mensaje':[1,{'a':2}]}") << 400
            << jq("{'mensaje':[1,{'a':2}]}");
        // The comparison with "success" is exact, so "Success" counts as a refusal and the user
        // list is not used.
        QTest::newRow("status differing in letter case")
            << jq("{'status':'Success','mensaje':'m','user':[{}]}") << 200 << jq("{'mensaje':'m'}");
        // A missing status is a refusal as well, and the token in the user list does not reach the
        // result.
        QTest::newRow("no status")
            << jq("{'user':[{'token':'t'}]}") << 200 << jq("{'mensaje':null}");
    }
    void refusedReplyGivesTheMessageAlone() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, record);
        server->enqueue(Reply::json(reply, status));
        TraceRecorder trace;
        QVERIFY(await(provider->loginMap(Json{{"email", "a@b.es"}})) ==
                Json::parse(record.toStdString()));
        QCOMPARE(trace.stdoutLines, QStringList{QStringLiteral("Status code: %1").arg(status)});
    }

    void malformedAcceptedReplyFails_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("errorKind");
        QTest::newRow("no user") << jq("{'status':'success','mensaje':'m'}") << "TypeError";
        QTest::newRow("user not a list")
            << jq("{'status':'success','mensaje':'m','user':{'token':'t'}}") << "TypeError";
        QTest::newRow("user holding a text")
            << jq("{'status':'success','mensaje':'m','user':['t']}") << "TypeError";
        QTest::newRow("no message") << jq("{'status':'success','user':[{}]}") << "TypeError";
        // The same null that a refusal passes on is an error here.
        QTest::newRow("message not a text")
            << jq("{'status':'success','mensaje':null,'user':[{}]}") << "TypeError";
        // The list has the right type but no first element to take, hence a different kind of
        // error from the rows above.
        QTest::newRow("empty user list")
            << jq("{'status':'success','mensaje':'m','user':[]}") << "RangeError";
        QTest::newRow("not JSON") << QByteArray("<html>Bad gateway</html>") << "FormatError";
        // This parses as JSON, so it is no FormatError; it fails because a list has no status to
        // look up.
        QTest::newRow("a JSON list") << QByteArray("[]") << "TypeError";
    }
    void malformedAcceptedReplyFails() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, errorKind);
        server->enqueue(Reply::json(reply, 502));
        TraceRecorder trace;
        try {
            await(provider->loginMap(Json{{"email", "a@b.es"}}));
            // QFAIL does not throw an AppError, so the handler below cannot mistake it for the
            // expected failure.
            QFAIL("the call did not fail");
        } catch (const errors::AppError& e) {
            QCOMPARE(QString::fromLatin1(e.kind()), errorKind);
        }
        // The status line comes before the body is judged; nothing follows it.
        QCOMPARE(trace.stdoutLines, QStringList{"Status code: 502"});
    }

    void transportFailureWritesNoStatusLine() {
        Reply dropped;
        dropped.ending = Reply::Ending::CloseAtOnce;
        server->enqueue(dropped);
        TraceRecorder trace;
        // The macro fails both when nothing is thrown and when an unrelated exception type is. The
        // empty form does not matter, as the connection is dropped whatever was sent.
        QVERIFY_THROWS_EXCEPTION(errors::TransportError,
                                 await(provider->registroMap(Json::object())));
        QVERIFY(trace.stdoutLines.isEmpty());
    }
};

// There are no widgets, but the transfers still need an event loop, which QCoreApplication
// supplies without a display.
QTEST_GUILESS_MAIN(TestUserProvider)
#include "tst_user_provider.moc"

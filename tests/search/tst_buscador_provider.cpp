// The search service: the request it sends with the stored token, and what it makes of each
// kind of reply.

#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "providers/buscador_provider.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "test_support.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

// Runs BuscadorProvider without any page, over real HTTP to a scripted server and with an
// in-memory token store. init() and cleanup() surround every test and every data row, so each
// starts with a fresh provider, no stored token and no earlier requests. A test sets the store,
// queues a reply, and lets await() run the search to its result or its exception. It then compares
// the raw request, the returned hits or the trace lines.
class TestBuscadorProvider : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<http::CurlHttpClient> http;
    std::unique_ptr<session::MemoryTokenStore> store;
    std::unique_ptr<BuscadorProvider> provider;

    // Builds the complete request, so the order of the headers and their exact spacing are checked
    // too. With no token the Authorization line ends right at the colon, without a space.
    // Content-Length counts UTF-8 bytes, not characters: {"doc":"niño"} is 14 characters but 15
    // bytes. The port comes from the running server, since it is part of the Host line.
    QByteArray expectedRequest(const QByteArray& authorization, const QByteArray& body) const {
        return "POST /buscador HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) +
               "\r\nContent-Type: application/json; charset=utf-8\r\nAuthorization:" +
               (authorization.isEmpty() ? "" : " " + authorization) +
               "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

private Q_SLOTS:
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        store = std::make_unique<session::MemoryTokenStore>();
        // The provider is built on raw pointers; this class keeps ownership of the client and the
        // store, which therefore have to outlive it.
        provider = std::make_unique<BuscadorProvider>(
            testing::serviceEnv(http.get(), store.get(), server->baseUrl()));
    }
    // Takes things down from user to used: the provider goes before the client and store it was
    // given, and the client before the server it talks to.
    void cleanup() {
        provider.reset();
        http.reset();
        store.reset();
        server.reset();
    }

    void sendsTheQueryWithTheStoredToken_data() {
        // An optional, so that "no entry" and "an entry holding an empty string" are separate
        // cases. Both must end in an empty header value.
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<QByteArray>("authorization");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no entry: empty value")
            << std::optional<QString>() << QByteArray() << jq("{'doc':'niño'}");
        QTest::newRow("placeholder sent as is")
            << std::optional<QString>("vacio") << QByteArray("vacio") << jq("{'doc':'niño'}");
        // Also covers an empty query, which is sent like any other rather than being held back.
        QTest::newRow("emptied by the home page")
            << std::optional<QString>("") << QByteArray() << jq("{'doc':''}");
        QTest::newRow("token, accented query in UTF-8")
            << std::optional<QString>("9f86d081884c7d65") << QByteArray("9f86d081884c7d65")
            << jq("{'doc':'Ávila, pingüino, \\'cita\\' y \\\\ ñ'}");
    }
    void sendsTheQueryWithTheStoredToken() {
        QFETCH(std::optional<QString>, stored);
        QFETCH(QByteArray, authorization);
        QFETCH(QByteArray, body);
        store->value = stored;
        server->enqueue(Reply::json(jq("{'status':'success','resultado':[]}")));
        await(provider->buscarEnZelmora(Json::parse(body.toStdString())));
        QCOMPARE(server->requests().at(0).raw, expectedRequest(authorization, body));
        // The provider keeps the value it last read, so the field must agree with what went over
        // the wire.
        QCOMPARE(QByteArray::fromStdString(provider->authorization), authorization);
    }

    // The stored value changes between the searches, so a token cached from an earlier one would
    // show up in a later header. The third search finds no entry and must send an empty value, not
    // "t2" again.
    void readsTheStoreAgainBeforeEverySearch() {
        server->enqueue(Reply::json(jq("{'status':'error'}")));
        server->enqueue(Reply::json(jq("{'status':'error'}")));
        server->enqueue(Reply::json(jq("{'status':'error'}")));
        store->value = "vacio";
        await(provider->buscarEnZelmora(Json{{"doc", "a"}}));
        store->value = "t2";
        await(provider->buscarEnZelmora(Json{{"doc", "a"}}));
        store->value.reset();
        await(provider->buscarEnZelmora(Json{{"doc", "a"}}));
        QCOMPARE(server->requests().at(0).header("Authorization"), QByteArray("vacio"));
        QCOMPARE(server->requests().at(1).header("Authorization"), QByteArray("t2"));
        QCOMPARE(server->requests().at(2).header("Authorization"), QByteArray(""));
        // One store operation for each search: a second read or a write would raise the count.
        QCOMPARE(store->operations, 3);
    }

    void acceptedReplyGivesTheHitsInOrder_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("hits");
        QTest::addColumn<QString>("traced");
        // Hits pass through whole: "rank" survives although it is not the doc text, and the trace
        // shows 2.0 still written with its fraction.
        QTest::newRow("hits as sent, other keys kept")
            << jq("{'status':'success','resultado':[{'doc':'b','rank':2.0},{'doc':'a'}]}") << 200
            << jq("[{'doc':'b','rank':2.0},{'doc':'a'}]") << "[{doc: b, rank: 2.0}, {doc: a}]";
        QTest::newRow("empty result")
            << jq("{'resultado':[],'status':'success'}") << 200 << QByteArray("[]") << "[]";
        // The status inside the JSON decides. A 500 whose body says "success" is accepted, just as
        // the 401 in the next test is refused for its body.
        QTest::newRow("status code plays no part")
            << jq("{'status':'success','resultado':[{'doc':'x'}]}") << 500 << jq("[{'doc':'x'}]")
            << "[{doc: x}]";
        QTest::newRow("hits without a text doc pass through")
            << jq("{'status':'success','resultado':[{},{'doc':null},{'doc':7}]}") << 200
            << jq("[{},{'doc':null},{'doc':7}]") << "[{}, {doc: null}, {doc: 7}]";
    }
    void acceptedReplyGivesTheHitsInOrder() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        QFETCH(QByteArray, hits);
        QFETCH(QString, traced);
        server->enqueue(Reply::json(reply, status));
        TraceRecorder trace;
        QVERIFY(await(provider->buscarEnZelmora(Json{{"doc", "x"}})) ==
                Json::parse(hits.toStdString()));
        // The trace has exactly two lines, in this order: a fixed one, then the hits in a form
        // without quotes.
        QCOMPARE(trace.stdoutLines, QStringList({"nodeProvincias 46", traced}));
    }

    // Anything but the exact text "success" is a refusal, including a missing status. In the
    // second row the hits that came along are dropped.
    void refusedSearchGivesTheNoResultHit_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("status");
        QTest::newRow("401 error envelope")
            << jq("{'status':'error','mensaje':'Token no valido'}") << 401;
        QTest::newRow("status in other letter case")
            << jq("{'status':'SUCCESS','resultado':[{'doc':'x'}]}") << 200;
        QTest::newRow("no status, no result") << QByteArray("{}") << 200;
    }
    void refusedSearchGivesTheNoResultHit() {
        QFETCH(QByteArray, reply);
        QFETCH(int, status);
        server->enqueue(Reply::json(reply, status));
        TraceRecorder trace;
        // A refusal is not an exception: the caller gets an ordinary list with one made-up hit,
        // which it can show like any other.
        QVERIFY(await(provider->buscarEnZelmora(Json{{"doc", "x"}})) ==
                Json::parse(jqs("[{'doc':'no hay resultados'}]")));
        QCOMPARE(trace.stdoutLines, QStringList{"error"});
    }

    void badAcceptedReplyFails_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("errorKind");
        QTest::newRow("no resultado") << jq("{'status':'success'}") << "TypeError";
        QTest::newRow("resultado null")
            << jq("{'status':'success','resultado':null}") << "TypeError";
        QTest::newRow("resultado an object")
            << jq("{'status':'success','resultado':{'doc':'x'}}") << "TypeError";
        // One wrong element fails the whole reply; the good hit before it is not returned.
        QTest::newRow("a hit that is a text")
            << jq("{'status':'success','resultado':[{'doc':'x'},'y']}") << "TypeError";
        QTest::newRow("HTML error page") << QByteArray("<html>502</html>") << "FormatError";
        // Valid JSON of the wrong shape is a TypeError, whereas text that does not parse, as in
        // the row above, is a FormatError.
        QTest::newRow("a JSON list") << jq("[{'doc':'x'}]") << "TypeError";
    }
    void badAcceptedReplyFails() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, errorKind);
        server->enqueue(Reply::json(reply));
        TraceRecorder trace;
        // Caught by hand because the expected kind varies by row and is read from the exception.
        // An exception outside the AppError family would not be caught here and fails the test as
        // well.
        try {
            await(provider->buscarEnZelmora(Json{{"doc", "x"}}));
            QFAIL("the search did not fail");
        } catch (const errors::AppError& e) {
            QCOMPARE(QString::fromLatin1(e.kind()), errorKind);
        }
        // The failure comes before either the hits or the refusal is traced.
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    // The token is read before the request is made, so a store error ends the search and reaches
    // the caller through await().
    void storeFailureSendsNothing() {
        store->failWith = QStringLiteral("keyring locked");
        QVERIFY_THROWS_EXCEPTION(errors::StoreError,
                                 await(provider->buscarEnZelmora(Json{{"doc", "x"}})));
        QCOMPARE(http->transfersUnderWay(), 0);  // failed before anything went out
        QCOMPARE(server->connectionsAccepted(), 0);
    }

    void tokenThatCannotTravelInAHeaderFailsBeforeSending() {
        // The line break would end the header line early, so the value has to be rejected and not
        // sent in part.
        store->value = QStringLiteral("tók\nen");
        QVERIFY_THROWS_EXCEPTION(errors::FormatError,
                                 await(provider->buscarEnZelmora(Json{{"doc", "x"}})));
        QCOMPARE(http->transfersUnderWay(), 0);  // failed before anything went out
        QCOMPARE(server->connectionsAccepted(), 0);
    }
};

// No widgets are involved, so a QCoreApplication is enough and the test needs no display.
QTEST_GUILESS_MAIN(TestBuscadorProvider)
#include "tst_buscador_provider.moc"

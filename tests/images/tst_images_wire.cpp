// The image service's list and delete requests, byte for byte, and how their replies are judged.

#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/images_provider.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;
using delivery::testing::jq;
using Reply = FakeHttpServer::Reply;
using Names = std::vector<std::string>;

// Drives the images provider against a fake HTTP server on the local host, comparing the raw
// request bytes and then the result or exception drawn from each reply. A test queues its reply
// first, starts a trace recorder, and awaits the provider call, so the reply is ready and the
// printed lines are caught. Server, client and provider are rebuilt around each test, so request 0
// belongs to the test that reads it. The list of names is registered as a metatype here because a
// data-driven test uses it as a column.
Q_DECLARE_METATYPE(Names)

class TestImagesWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        // Needs both objects above: the address comes from the running server and the client is
        // passed as a raw pointer. The second address is port 1 on the local host, so a request
        // sent there would not show up in the fake server's list.
        provider = std::make_unique<ImagesProvider>(
            testing::serviceEnv(http.get(), nullptr, server->baseUrl(), "http://127.0.0.1:1"));
    }
    // Goes in the reverse order of init, so the provider is gone before the client whose raw
    // pointer it was built with.
    void cleanup() {
        provider.reset();
        http.reset();
        server.reset();
    }

    void listIsAGetWithOneContentTypeHeader() {
        server->enqueue(Reply::json(jq("{'status':'success','images':['a.jpg','b c.png']}")));
        delivery::testing::TraceRecorder trace;
        QVERIFY(testing::await(provider->getImages()) == (Names{"a.jpg", "b c.png"}));

        // The comparison covers the whole request, so one extra header, such as the Accept line
        // libcurl adds by default, fails it.
        QCOMPARE(server->requests().at(0).raw,
                 "GET /getimages HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server->port()) +
                     "\r\n"
                     "Content-Type: application/json\r\n"
                     "\r\n");
        QCOMPARE(trace.stdoutLines, QStringList({"imagesprovider 33", "[a.jpg, b c.png]"}));
    }

    // Deleting is also a GET to /getimages; the foto header is what tells it from listing, and the
    // reply holds the names that remain.
    void deleteCarriesTheNameOnlyInTheFotoHeader() {
        server->enqueue(Reply::json(jq("{'status':'success','images':['b.jpg']}")));
        delivery::testing::TraceRecorder trace;
        const Names left =
            testing::await(provider->delFoto(Json::parse(jq("{'name':'a \\'x\\' 1.jpg'}"))));
        QVERIFY(left == Names{"b.jpg"});

        // The header is spelled content-Type here but Content-Type when listing. Bytes are
        // compared, so giving both requests one spelling breaks a test. The quotes inside the name
        // arrive as \" because the header value is compact JSON.
        QCOMPARE(server->requests().at(0).raw,
                 "GET /getimages HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server->port()) +
                     "\r\n"
                     "content-Type: application/json\r\n"
                     "foto: {\"name\":\"a \\\"x\\\" 1.jpg\"}\r\n"
                     "\r\n");
        QCOMPARE(trace.stdoutLines, QStringList({"imagesprovider 33", "[b.jpg]"}));
    }

    void repliesAreJudgedByTheEnvelope_data() {
        QTest::addColumn<bool>("isDelete");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Names>("expected");
        QTest::addColumn<QStringList>("lines");
        const QStringList none;
        // Four replies for each of the two operations give eight rows; the prefix in op keeps
        // their names apart.
        for (const bool isDelete : {false, true}) {
            const char* op = isDelete ? "delete: " : "list: ";
            QTest::addRow("%sempty list", op) << isDelete << jq("{'status':'success','images':[]}")
                                              << Names{} << QStringList{"imagesprovider 33", "[]"};
            // The reply offers x.jpg but img.jpg is expected: without an exact 'success' the
            // reply's list is dropped for a fixed one, and nothing is printed.
            QTest::addRow("%srefused", op)
                << isDelete << jq("{'status':'error','images':['x.jpg']}") << Names{"img.jpg"}
                << none;
            QTest::addRow("%sstatus in other letter case", op)
                << isDelete << jq("{'status':'Success','images':['x.jpg']}") << Names{"img.jpg"}
                << none;
            QTest::addRow("%sno status", op)
                << isDelete << jq("{'images':['x.jpg']}") << Names{"img.jpg"} << none;
        }
    }
    void repliesAreJudgedByTheEnvelope() {
        QFETCH(bool, isDelete);
        QFETCH(QByteArray, reply);
        QFETCH(Names, expected);
        QFETCH(QStringList, lines);
        // The HTTP status is 500 even for the rows that succeed, which pins that the status field
        // in the body decides and the HTTP status does not.
        server->enqueue(Reply::json(reply, 500));
        delivery::testing::TraceRecorder trace;
        const Names got = isDelete ? testing::await(provider->delFoto(Json{{"name", "x.jpg"}}))
                                   : testing::await(provider->getImages());
        QVERIFY(got == expected);
        QCOMPARE(trace.stdoutLines, lines);
    }

    // Each row says 'success', so the failure can come from the images field alone.
    void malformedPayloadFailsWithoutTrace_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("a number among the names") << jq("{'status':'success','images':['a',1]}");
        QTest::newRow("null among the names") << jq("{'status':'success','images':[null]}");
        QTest::newRow("images not a list") << jq("{'status':'success','images':'a.jpg'}");
        QTest::newRow("images missing") << jq("{'status':'success'}");
    }
    void malformedPayloadFailsWithoutTrace() {
        QFETCH(QByteArray, reply);
        server->enqueue(Reply::json(reply));
        delivery::testing::TraceRecorder trace;
        QVERIFY_THROWS_EXCEPTION(errors::TypeError, testing::await(provider->getImages()));
        // Not even the first trace line may appear, although in the first row a valid name
        // precedes the bad one.
        QVERIFY(trace.stdoutLines.isEmpty());
    }

    // A header carries ASCII alone: a name outside it travels escaped.
    void nameOutsideAsciiTravelsEscaped() {
        server->enqueue(Reply::json(jq("{'status':'success','images':['b.jpg']}")));
        QVERIFY(testing::await(provider->delFoto(Json{{"name", "año.jpg"}})) == Names{"b.jpg"});
        QCOMPARE(server->requests().at(0).header("foto"), QByteArray(R"({"name":"a\u00f1o.jpg"})"));
    }

private:
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<http::CurlHttpClient> http;
    std::unique_ptr<ImagesProvider> provider;
};

QTEST_MAIN(TestImagesWire)
#include "tst_images_wire.moc"

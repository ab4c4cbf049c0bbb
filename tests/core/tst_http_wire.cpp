// What the HTTP layer puts on the wire, checked byte for byte against a scripted server.

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <qcoro/qcorotask.h>
#include "client_env.h"
#include "test_support.h"

#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/service/service_call.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;
using delivery::testing::jq;
using delivery::testing::jqs;
using Reply = FakeHttpServer::Reply;

namespace {

// Sends requests through the real curl client and compares what a scripted server received, or
// which error the awaiting caller gets. init() gives each test a fresh server, client and service
// environment, and a test queues its replies before it lets the call run. The server shares the
// test's event loop, so waiting in run() is what lets both ends make progress. Tests of time
// limits build a client of their own with short limits, and a second server stands in for another
// origin in the redirect test.
template <typename T>
T run(QCoro::Task<T> task) {
    return delivery::testing::await(std::move(task));
}

// Headers are set in the order listed, which matters wherever the raw request is compared.
http::HttpRequest request(http::HttpRequest::Method method, const std::string& url,
                          std::initializer_list<std::pair<std::string, std::string>> headers) {
    http::HttpRequest r;
    r.method = method;
    r.url = url;
    for (const auto& [n, v] : headers) r.headers.set(n, v);
    return r;
}

// A body produced in small slices, as a file is read while it is sent.
class SlicedBody final : public http::BodyStream {
public:
    // With failHalfway set, read() throws once half the data has been handed out. The slice caps a
    // single read, however large the buffer offered.
    explicit SlicedBody(QByteArray data, bool failHalfway = false, std::size_t slice = 1000)
        : data_(std::move(data)), failHalfway_(failHalfway), slice_(slice) {}
    std::uint64_t size() const override { return data_.size(); }
    // Returns the smallest of the buffer's capacity, the slice and what is left, and so 0 once
    // everything has been read, which marks the end of the body.
    std::size_t read(char* buffer, std::size_t capacity) override {
        // With 100 bytes in slices of 10, the reads at positions 0 to 40 succeed and the one at
        // position 50 throws.
        if (failHalfway_ && pos_ >= data_.size() / 2) throw errors::FileError("file vanished");
        const auto n =
            std::min<qsizetype>(std::min<std::size_t>(capacity, slice_), data_.size() - pos_);
        memcpy(buffer, data_.constData() + pos_, n);
        pos_ += n;
        return n;
    }
    // Lets the same body be sent a second time, as a 307 or 308 redirect requires.
    void rewind() override { pos_ = 0; }

private:
    QByteArray data_;
    qsizetype pos_ = 0;
    bool failHalfway_;
    std::size_t slice_;
};

}  // namespace

class TestHttpWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        // Holds the client's raw pointer and this server's address, so it has to be rebuilt
        // whenever either of them is replaced.
        env = testing::serviceEnv(http.get(), nullptr, server->baseUrl());
    }
    void cleanup() {
        http.reset();
        server.reset();
    }

    void postTextBodyIsUtf8AndSaysSo() {
        server->enqueue(Reply::json(jq("{'status':'success'}")));
        http::HttpRequest r =
            service::apiPost(env, "/login", Json{{"email", "niño@x.es"}, {"password", "p"}});
        // Set without a charset; the expected request shows that the client adds "; charset=utf-8"
        // when the body is text.
        r.headers.set("Content-Type", "application/json");
        // An empty value must still go out, as the bare line "Authorization:" with nothing after
        // the colon.
        r.headers.set("Authorization", "");
        run(http->send(r));

        const auto& got = server->requests().at(0);
        const QByteArray body = QByteArray(jq("{'email':'niño@x.es','password':'p'}"));
        QCOMPARE(got.raw,
                 "POST /login HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server->port()) +
                     "\r\n"
                     "Content-Type: application/json; charset=utf-8\r\n"
                     "Authorization:\r\n"
                     "Content-Length: " +
                     QByteArray::number(body.size()) +
                     "\r\n"
                     "\r\n" +
                     body);
    }

    void getKeepsContentTypeAndSendsNoBody() {
        server->enqueue(Reply::json(jq("{'status':'success'}")));
        http::HttpRequest r = service::apiGet(env, "/getimages");
        r.headers.set("content-Type", "application/json");
        r.headers.set("foto", jqs("{'name':'a b.jpg'}"));
        // A GET ignores this text: the expected request has neither a body nor a Content-Length.
        // Without a text body no charset is added to the content type, and the odd capitals in the
        // name stay as given.
        r.textBody = "ignored";
        run(http->send(r));

        QCOMPARE(server->requests().at(0).raw,
                 "GET /getimages HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server->port()) +
                     "\r\n"
                     "content-Type: application/json\r\n"
                     "foto: {\"name\":\"a b.jpg\"}\r\n"
                     "\r\n");
    }

    // The value is not interpreted: empty, a word or a token with punctuation, it must arrive
    // unchanged.
    void placeholderAuthorizationSentAsIs_data() {
        QTest::addColumn<QByteArray>("token");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("vacio") << QByteArray("vacio");
        QTest::newRow("token") << QByteArray("0123abcd-._~+/=");
    }
    void placeholderAuthorizationSentAsIs() {
        QFETCH(QByteArray, token);
        server->enqueue(Reply::json("{}"));
        run(http->send(request(
            http::HttpRequest::Method::Get, env.apiBaseUrl + "/provincias",
            {{"Content-Type", "application/json"}, {"Authorization", token.toStdString()}})));
        QCOMPARE(server->requests().at(0).header("Authorization"), token);
    }

    void refusedHeaderValueSendsNothing_data() {
        QTest::addColumn<QByteArray>("value");
        // The letter is encoded as two bytes outside ASCII, and such a value is refused instead of
        // being re-encoded.
        QTest::newRow("accented letter") << QByteArray(jq("{'nombre':'Álava'}"));
        QTest::newRow("eñe") << QByteArray(jq("{'nombre':'Logroño'}"));
        // The line break would end this header and make the rest a second one of its own.
        QTest::newRow("line break (header injection)") << QByteArray("x\r\nX-Injected: 1");
        QTest::newRow("bare line feed") << QByteArray("x\ny");
        // The explicit length keeps all three bytes; without it the array would stop at the NUL
        // and hold a harmless "x".
        QTest::newRow("NUL") << QByteArray("x\0y", 3);
    }
    void refusedHeaderValueSendsNothing() {
        QFETCH(QByteArray, value);
        auto r = request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/provincias",
                         {{"provincia", value.toStdString()}});
        // The refusal reaches the caller when the task is awaited, as a FormatError and not as a
        // transport failure.
        QVERIFY_THROWS_EXCEPTION(errors::FormatError, run(http->send(r)));
        QCOMPARE(http->transfersUnderWay(), 0);  // failed before anything went out
        QCOMPARE(server->connectionsAccepted(), 0);
    }

    // The other side of the rule above: not every control character is refused, and these two must
    // arrive unaltered.
    void tabAndDeleteAreAllowedInValues() {
        server->enqueue(Reply::json("{}"));
        run(http->send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/x",
                               {{"X-Value", "a\tb\x7F"}})));
        QVERIFY(server->requests().at(0).head.contains("X-Value: a\tb\x7F\r\n"));
    }

    // Whatever a header value holds, the header goes out. curl drops one whose value is
    // blank unless it is written in its own empty-value form; white space around a value is no
    // part of it in HTTP, so a server reads a value of blanks as the empty value.
    void blankHeaderValuesAreSent_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("empty") << QByteArray("") << QByteArray("\r\nAuthorization:\r\n");
        QTest::newRow("one space") << QByteArray(" ") << QByteArray("\r\nAuthorization:\r\n");
        QTest::newRow("spaces") << QByteArray("   ") << QByteArray("\r\nAuthorization:\r\n");
        QTest::newRow("tab") << QByteArray("\t") << QByteArray("\r\nAuthorization:\r\n");
        QTest::newRow("spaces and tabs")
            << QByteArray(" \t \t") << QByteArray("\r\nAuthorization:\r\n");
        // The client writes one space after the colon and then the value untouched, so two spaces
        // precede "tok" and one follows it.
        QTest::newRow("text between spaces")
            << QByteArray(" tok ") << QByteArray("\r\nAuthorization:  tok \r\n");
        QTest::newRow("placeholder")
            << QByteArray("vacio") << QByteArray("\r\nAuthorization: vacio\r\n");
    }
    void blankHeaderValuesAreSent() {
        QFETCH(QByteArray, value);
        QFETCH(QByteArray, line);
        // Both methods are tried because they assemble their headers differently: a POST also
        // announces a body.
        for (auto method : {http::HttpRequest::Method::Get, http::HttpRequest::Method::Post}) {
            server->enqueue(Reply::json("{}"));
            http::HttpRequest r = request(
                method, env.apiBaseUrl + "/provincias",
                {{"Content-Type", "application/json"}, {"Authorization", value.toStdString()}});
            if (method == http::HttpRequest::Method::Post) r.textBody = "{}";
            run(http->send(r));
            const auto& got = server->requests().last();
            QVERIFY2(got.head.contains(line), got.head.constData());
            // The initial letter is left out so that either capitalisation is counted; a second
            // copy of the header would make it 2.
            QCOMPARE(got.head.count("uthorization"), 1);
        }
    }

    void everyCallOpensItsOwnConnection() {
        for (int i = 0; i < 3; ++i) server->enqueue(Reply::json("{}"));
        for (int i = 0; i < 3; ++i) {
            run(http->send(
                request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/getstates", {})));
        }
        // The same client serves all three calls, so a connection kept open for reuse would give a
        // smaller number.
        QCOMPARE(server->connectionsAccepted(), 3);
    }

    void redirectsFollowedAtMostFive() {
        for (int hops : {5, 6}) {
            // Called by hand to start the second round with a new server; otherwise its requests
            // would add to those of the first.
            init();
            for (int i = 0; i < hops; ++i) {
                server->enqueue(Reply::redirect("/hop" + QByteArray::number(i)));
            }
            server->enqueue(Reply::json(jq("{'status':'success'}")));
            auto call =
                http->send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/start", {}));
            if (hops == 5) {
                QCOMPARE(run(std::move(call)).status, 200);
                // One request for "/start" and one for each of the five hops.
                QCOMPARE(server->requests().size(), 6);
            } else {
                QVERIFY_THROWS_EXCEPTION(errors::TransportError, run(std::move(call)));
                // Also six: the first request and five followed redirects. The sixth redirect
                // fails the call, so the queued success reply is never asked for.
                QCOMPARE(server->requests().size(), 6);
            }
        }
    }

    // A 301, 302 or 303 turns a POST into a GET without a body, and so without the headers
    // that announced one: a server would wait for the announced bytes for ever. A 307 or 308
    // sends the same POST again, body and all.
    void redirectedPost_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("streamed");
        QTest::addColumn<bool>("keepsPost");
        // Five statuses with two kinds of body make ten rows; the last column is true for 307 and
        // 308.
        for (int status : {301, 302, 303, 307, 308}) {
            for (bool streamed : {false, true}) {
                QTest::addRow("%d, %s body", status, streamed ? "streamed" : "text")
                    << status << streamed << (status >= 307);
            }
        }
    }
    void redirectedPost() {
        QFETCH(int, status);
        QFETCH(bool, streamed);
        QFETCH(bool, keepsPost);
        server->enqueue(Reply::redirect("/after", status));
        server->enqueue(Reply::json(jq("{'status':'success'}")));
        // The streamed body is 300 KiB handed out at most 64 KiB at a time, so it takes at least
        // five reads, and resending it works only if the stream is rewound first.
        const QByteArray body = streamed ? QByteArray(300 * 1024, 'b') : jq("{'doc':'x'}");
        http::HttpRequest r = request(http::HttpRequest::Method::Post, env.apiBaseUrl + "/upload",
                                      {{"Authorization", "tok"}, {"X-Other", "kept"}});
        if (streamed) {
            r.headers.set("content-type", "multipart/form-data; boundary=b");
            r.headers.set("content-length", std::to_string(body.size()));
            r.streamBody = std::make_shared<SlicedBody>(body, false, 64 * 1024);
        } else {
            r.headers.set("Content-Type", "application/json");
            r.textBody = body.toStdString();
        }
        QCOMPARE(run(http->send(r)).status, 200);

        const auto& first = server->requests().at(0);
        const auto& second = server->requests().at(1);
        QCOMPARE(second.target, QByteArray("/after"));
        QCOMPARE(second.header("Authorization"), QByteArray("tok"));  // same origin
        QCOMPARE(second.header("X-Other"), QByteArray("kept"));
        if (keepsPost) {
            QCOMPARE(second.method, QByteArray("POST"));
            QCOMPARE(second.body, body);
            // Compared with the first request and not with a literal, because a text body's
            // content type has had its charset added.
            QCOMPARE(second.header("content-type"), first.header("content-type"));
            QCOMPARE(second.header("content-length"), QByteArray::number(body.size()));
        } else {
            QCOMPARE(second.method, QByteArray("GET"));
            QCOMPARE(second.body, QByteArray());
            // All three are checked: any one of them left on the GET would describe a body that
            // does not follow.
            QVERIFY2(!second.header("content-type") && !second.header("content-length") &&
                         !second.header("transfer-encoding"),
                     second.head.constData());
        }
    }

    // A Location the client cannot follow fails the call without quoting it.
    void unusableRedirectFails_data() {
        QTest::addColumn<QByteArray>("location");
        // Both locations contain the word "secret", which is what the check on the error text
        // looks for.
        QTest::newRow("another scheme") << QByteArray("ftp://127.0.0.1/secret-path");
        // The opening bracket starts an IPv6 host that is never closed, so the text cannot be
        // parsed as a URL.
        QTest::newRow("not a URL") << QByteArray("http://[secret-path");
    }
    void unusableRedirectFails() {
        QFETCH(QByteArray, location);
        server->enqueue(Reply::redirect(location));
        try {
            run(http->send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/x", {})));
            QFAIL("followed");
        } catch (const errors::TransportError& e) {
            QVERIFY2(!QByteArray(e.what()).contains("secret"), e.what());
        }
    }

    void authorizationStaysWithItsOrigin() {
        // It listens on another port of the same host, and a different port is enough to make a
        // different origin.
        FakeHttpServer other;
        other.enqueue(Reply::json("{}"));
        // An absolute address is needed here to leave the first server; "/again" further down is
        // relative and stays on it.
        server->enqueue(Reply::redirect(QByteArray::fromStdString(other.baseUrl()) + "/elsewhere"));
        run(http->send(
            request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/provincias",
                    {{"Authorization", "secret-token"}, {"Content-Type", "application/json"}})));
        QCOMPARE(server->requests().at(0).header("Authorization"), QByteArray("secret-token"));
        QCOMPARE(other.requests().size(), 1);
        QVERIFY(!other.requests().at(0).header("Authorization"));
        // Just the credential is withheld from the other origin; ordinary headers still follow the
        // redirect.
        QCOMPARE(other.requests().at(0).header("Content-Type"), QByteArray("application/json"));

        // Within the same origin a redirect keeps it.
        server->enqueue(Reply::redirect("/again"));
        server->enqueue(Reply::json("{}"));
        run(http->send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/provincias",
                               {{"Authorization", "secret-token"}})));
        QCOMPARE(server->requests().last().header("Authorization"), QByteArray("secret-token"));
    }

    void statusPlaysNoPartInDecoding() {
        server->enqueue(Reply::json(jq("{'status':'success','states':[]}"), 500));
        const Json reply = run(service::fetchJson(env, service::apiGet(env, "/getstates")));
        // Acceptance is read from the envelope's status text, so a 500 with "success" counts as
        // accepted, and its empty list is a valid payload.
        QVERIFY(service::isAccepted(reply));
        QVERIFY(service::objectListPayload(reply, "states") == Json::array());
    }

    void latin1IsTheDefaultCharset() {
        // The content type names no charset, so each byte is read as one Latin-1 character: the
        // bytes C3 B1, which are ñ in UTF-8, become the two characters Ã and ±.
        server->enqueue(
            Reply::json("{\"status\":\"success\",\"n\":\"\xC3\xB1\"}", 200, "application/json"));
        const Json reply = run(service::fetchJson(env, service::apiGet(env, "/getstates")));
        QCOMPARE(json::qstr(reply["n"].get<std::string>()), QStringLiteral("Ã±"));
    }

    void htmlErrorPageIsAFormatError() {
        // The failure comes from parsing the page as JSON, not from the 502.
        server->enqueue(Reply::json("<html><body>Bad Gateway</body></html>", 502, "text/html"));
        QVERIFY_THROWS_EXCEPTION(errors::FormatError,
                                 run(service::fetchJson(env, service::apiGet(env, "/getstates"))));
    }

    void transportFailures_data() {
        QTest::addColumn<int>("ending");
        // Stored as an int, a type the data table can hold without registering the enumeration.
        QTest::newRow("closed at once") << int(Reply::Ending::CloseAtOnce);
        QTest::newRow("closed half-way through the body") << int(Reply::Ending::CloseMidBody);
    }
    void transportFailures() {
        QFETCH(int, ending);
        // The content is a valid accepted reply, so the way the connection ends is the sole reason
        // for the failure.
        Reply reply = Reply::json(jq("{'status':'success','states':[]}"));
        reply.ending = Reply::Ending(ending);
        server->enqueue(reply);
        QVERIFY_THROWS_EXCEPTION(errors::TransportError,
                                 run(service::fetchJson(env, service::apiGet(env, "/getstates"))));
    }

    void unreachableServer() {
        // Copied first, since the server object can no longer be asked once it is gone.
        const std::string url = server->baseUrl();
        server.reset();  // nobody listens on that port any more
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            run(http->send(request(http::HttpRequest::Method::Get, url + "/getstates", {}))));
    }

    void oversizedReplyFails() {
        server->enqueue(Reply::json(QByteArray(4096, 'x')));
        auto r = request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/big", {});
        // The limit belongs to the single request; 4096 bytes against 1000 must fail the call
        // instead of returning a shortened body.
        r.maxReplyBytes = 1000;
        QVERIFY_THROWS_EXCEPTION(errors::TransportError, run(http->send(r)));
    }

    void streamedBodyHasExactLengthAndNoExpect() {
        // The odd ending makes the length 204803 bytes, no multiple of the slice of 1000, so a
        // short last read has to arrive as well.
        const QByteArray data = QByteArray(200 * 1024, 'z') + "end";
        server->enqueue(Reply::json("{}"));
        auto r = request(http::HttpRequest::Method::Post, env.apiBaseUrl + "/upload",
                         {{"content-type", "multipart/form-data; boundary=b"},
                          {"content-length", std::to_string(data.size())}});
        r.streamBody = std::make_shared<SlicedBody>(data);
        QCOMPARE(run(http->send(r)).status, 200);

        const auto& got = server->requests().at(0);
        QCOMPARE(got.body, data);
        // curl may announce a large POST with an Expect header and wait for the server's go-ahead
        // before sending the body.
        QVERIFY(!got.header("Expect"));
        QCOMPARE(got.head.count("ontent-length"), 1);  // ours only, none of curl's own
        QCOMPARE(got.header("content-type"), QByteArray("multipart/form-data; boundary=b"));
    }

    void failingStreamFailsTheCall() {
        auto r = request(http::HttpRequest::Method::Post, env.apiBaseUrl + "/upload", {});
        r.streamBody = std::make_shared<SlicedBody>(QByteArray(100, 'a'), true, 10);
        // The stream's own exception must reach the caller with its type intact, not wrapped as a
        // TransportError.
        QVERIFY_THROWS_EXCEPTION(errors::FileError, run(http->send(r)));
    }

    // Nothing waits for ever on a peer: a connection that never opens, or a peer that stops
    // sending and reading, ends the call. A slow peer that keeps sending is waited for.
    void connectionThatNeverOpensTimesOut() {
        // A listener whose queue is full drops further connection attempts unanswered.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is still zero from the initialisation, which makes bind() pick a free one;
        // getsockname() below reads back which.
        socklen_t length = sizeof address;
        QVERIFY(::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0);
        QVERIFY(::listen(listener, 0) == 0);
        QVERIFY(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        std::vector<std::unique_ptr<QTcpSocket>> queued;
        // Connections pile up because nobody accepts them. The loop stops at the first that does
        // not connect within 300 ms, which leaves that one last in the vector for the check below.
        // The sockets must stay alive, or their places in the queue would be freed.
        for (int i = 0; i < 8; ++i) {
            queued.push_back(std::make_unique<QTcpSocket>());
            queued.back()->connectToHost(QHostAddress::LocalHost, port);
            if (!queued.back()->waitForConnected(300)) break;
        }
        QVERIFY2(queued.back()->state() != QAbstractSocket::ConnectedState, "queue never filled");

        // The first limit covers connecting and the second a stall. With 60 seconds for the
        // latter, an end within the 5 seconds allowed below can only come from the former.
        http::CurlHttpClient impatient(
            http::TransferLimits{std::chrono::milliseconds(300), std::chrono::seconds(60)});
        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            run(impatient.send(request(http::HttpRequest::Method::Get,
                                       "http://127.0.0.1:" + std::to_string(port) + "/x", {}))));
        QVERIFY(clock.elapsed() < 5000);
        ::close(listener);
    }

    void stalledPeerEndsTheCall() {
        // The limits are the other way round here: connecting may take 30 seconds, while silence
        // ends the call after half a second.
        http::CurlHttpClient impatient(
            http::TransferLimits{std::chrono::seconds(30), std::chrono::milliseconds(500)});
        // The server takes the request and never answers.
        QVERIFY_THROWS_EXCEPTION(errors::TransportError,
                                 run(impatient.send(request(http::HttpRequest::Method::Get,
                                                            env.apiBaseUrl + "/slow", {}))));
        // The request did arrive, so the call failed while waiting for the answer and not while
        // connecting.
        QCOMPARE(server->requests().size(), 1);
    }

    void slowButMovingReplyIsWaitedFor() {
        // The server runs on the test's own event loop, so a loaded machine stretches the
        // pauses between slices: each is a fifth of the stall limit, while the whole reply takes
        // more than twice the limit, as no call that ends at the stall limit could wait for.
        http::CurlHttpClient impatient(
            http::TransferLimits{std::chrono::seconds(30), std::chrono::milliseconds(1000)});
        Reply reply = Reply::json(QByteArray(64, 'x'));
        reply.slices = 12;
        // Twelve slices have eleven pauses between them, and 11 × 200 ms makes the 2200 ms.
        reply.sliceIntervalMs = 200;  // 2.2 seconds in all
        server->enqueue(reply);
        const http::HttpResponse got =
            run(impatient.send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/x", {})));
        QCOMPARE(got.status, 200);
        QCOMPARE(QByteArray::fromStdString(got.body), QByteArray(64, 'x'));
    }

    void abortFailsCallsUnderWay() {
        auto call =
            http->send(request(http::HttpRequest::Method::Get, env.apiBaseUrl + "/slow", {}));
        // Makes sure the transfer has really begun before it is aborted. The request arrives
        // although the task has not been awaited yet, so send() starts its work at once.
        QVERIFY(server->waitForRequests(1));
        http->abortAll();
        // The cancellation is kept in the task and thrown when it is awaited, after abortAll() has
        // already returned.
        QVERIFY_THROWS_EXCEPTION(errors::OperationCancelled, run(std::move(call)));
    }

private:
    std::unique_ptr<FakeHttpServer> server;
    // Declared after the server so that it is destroyed before it, the same order as in cleanup().
    std::unique_ptr<http::CurlHttpClient> http;
    service::ServiceEnv env;
};

QTEST_MAIN(TestHttpWire)
#include "tst_http_wire.moc"

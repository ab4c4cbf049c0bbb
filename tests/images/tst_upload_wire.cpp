// The upload request: the multipart body byte for byte, its length, its boundary, and the
// failures of a file that vanishes or shrinks.

#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "client_env.h"
#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/multipart_upload.h"
#include "providers/images_provider.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;
using Reply = FakeHttpServer::Reply;

namespace {

// Sends real files from a temporary directory through the upload code to a fake HTTP server and
// compares what arrives with a body rebuilt by hand. The boundary differs on each upload, so it is
// read back from the request's content type before the expected body is assembled. Most tests call
// uploadFile, which yields the HTTP status; the shrinking-file test builds and sends the request
// in two steps so that it can change the file in between. Random content comes from a fixed seed,
// so it is the same on each run.
QByteArray randomBytes(qsizetype n) {
    QByteArray bytes(n, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
    return bytes;
}

// Returns an empty path if the file can't be opened or is written short. The file is closed, and
// so flushed, on return, before an upload opens it. Writing to an existing name replaces its
// content.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) return {};
    return path;
}

// Gives an empty boundary when the header is missing or does not begin with exactly this prefix,
// so a wrong content type shows up as a mismatch in the caller.
QByteArray boundaryOf(const FakeHttpServer::Request& request) {
    const QByteArray type = request.header("content-type").value_or(QByteArray());
    const QByteArray prefix = "multipart/form-data; boundary=";
    return type.startsWith(prefix) ? type.mid(prefix.size()) : QByteArray();
}

}  // namespace

class TestUploadWire : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each data row. The environment is rebuilt each time because it is made from the
    // new client's pointer and the new server's address; the directory is shared by the whole
    // class.
    void init() {
        server = std::make_unique<FakeHttpServer>();
        http = std::make_unique<http::CurlHttpClient>();
        env = testing::serviceEnv(http.get(), nullptr, server->baseUrl(), "http://127.0.0.1:1");
        QVERIFY(dir.isValid());
    }
    void cleanup() {
        http.reset();
        server.reset();
    }

    void bodyIsLaidOutByteForByte_data() {
        QTest::addColumn<QString>("nameOnDisk");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sentName");
        // 1,572,871 bytes: the extra 7 keep the size off a round block, so the last read is a
        // partial one.
        QTest::newRow("binary content over several reads")
            << "foto.png" << randomBytes(1536 * 1024 + 7) << QByteArray("foto.png");
        QTest::newRow("empty file") << "vacia.jpg" << QByteArray() << QByteArray("vacia.jpg");
        // Content goes out unescaped even when it resembles a delimiter; the real boundary keeps
        // it apart.
        QTest::newRow("content that looks like a boundary")
            << "b.gif" << QByteArray("\r\n--x--\r\n") << QByteArray("b.gif");
        // The quote becomes %22. A lone LF, a CRLF pair and a lone CR each become one %0D%0A, so
        // the pair must not be escaped as two breaks.
        QTest::newRow("double quote and line breaks")
            << "a\"b\nc\r\nd\re.jpg" << QByteArray("x")
            << QByteArray("a%22b%0D%0Ac%0D%0Ad%0D%0Ae.jpg");
        // Where a backslash is an ordinary file name character, this whole string names the file,
        // yet just the part after the last backslash is sent. Its space stays as it is.
        QTest::newRow("Windows path: only the bare name")
            << "C:\\Users\\ana\\foto 1.jpg" << QByteArray("y") << QByteArray("foto 1.jpg");
        // Bytes outside ASCII are not percent-encoded: ñ goes out as its two UTF-8 bytes.
        QTest::newRow("non-ASCII name in UTF-8")
            << QString::fromUtf8("niño.webp") << QByteArray("z")
            << QString::fromUtf8("niño.webp").toUtf8();
    }
    void bodyIsLaidOutByteForByte() {
        QFETCH(QString, nameOnDisk);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sentName);
        const QString path = writeFile(dir, nameOnDisk, content);
        QVERIFY(!path.isEmpty());
        server->enqueue(Reply::json("{}", 200));

        QCOMPARE(testing::await(uploadFile(env, path)), 200);

        const auto& got = server->requests().at(0);
        const QByteArray boundary = boundaryOf(got);
        const QByteArray body = "--" + boundary +
                                "\r\n"
                                "content-type: application/octet-stream\r\n"
                                "content-disposition: form-data; name=\"file\"; filename=\"" +
                                sentName +
                                "\"\r\n"
                                "\r\n" +
                                content + "\r\n--" + boundary + "--\r\n";
        // Comparing sizes first makes a wrong length fail with two plain numbers rather than a
        // dump of binary data.
        QCOMPARE(got.raw.size(), got.head.size() + body.size());
        // The content length must equal the body alone, from the opening delimiter to the final
        // line break, without the request's headers.
        QCOMPARE(got.raw,
                 "POST /upload HTTP/1.1\r\n"
                 "Host: 127.0.0.1:" +
                     QByteArray::number(server->port()) +
                     "\r\n"
                     "content-type: multipart/form-data; boundary=" +
                     boundary +
                     "\r\n"
                     "content-length: " +
                     QByteArray::number(body.size()) +
                     "\r\n"
                     "\r\n" +
                     body);
    }

    void boundaryIsFreshAndWellFormed() {
        // The prefix has 19 characters and 51 follow, which gives the 70 checked below, the
        // longest boundary MIME allows. The last hyphen in the brackets is literal.
        const QRegularExpression shape(QStringLiteral("^delivery-multipart-[A-Za-z0-9+_.-]{51}$"));
        const QString path = writeFile(dir, "a.jpg", "a");
        QSet<QByteArray> seen;
        for (int i = 0; i < 3; ++i) {
            server->enqueue(Reply::json("{}"));
            testing::await(uploadFile(env, path));
            // Requests accumulate on the server during a test, so upload i is found at index i.
            const QByteArray boundary = boundaryOf(server->requests().at(i));
            QCOMPARE(boundary.size(), 70);
            QVERIFY2(shape.match(QString::fromLatin1(boundary)).hasMatch(), boundary);
            seen.insert(boundary);
        }
        // A repeated boundary would collapse in the set and leave fewer than three.
        QCOMPARE(seen.size(), 3);
    }

    // Only the status counts, whatever body comes with it, however large.
    void statusIsPassedOnAndBodyIgnored_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("endless");
        QTest::newRow("200") << 200 << QByteArray("not json at all") << false;
        QTest::newRow("201") << 201 << QByteArray("not json at all") << false;
        QTest::newRow("413") << 413 << QByteArray("not json at all") << false;
        QTest::newRow("200 with a body of 2 MiB") << 200 << QByteArray(2 << 20, 'x') << false;
        QTest::newRow("200 announcing 1 GB and stopping") << 200 << QByteArray(200, 'b') << true;
        QTest::newRow("200 without a body") << 200 << QByteArray() << false;
    }
    void statusIsPassedOnAndBodyIgnored() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, endless);
        Reply reply = Reply::json(body, status, "text/html");
        // The raw reply is a 47-byte head plus 200 bytes of body, so the first half holds the
        // whole head. The rest is due after ten minutes, so the upload has to finish without
        // waiting for the announced body.
        if (endless) {
            // Half of it comes at once, then nothing more while the connection stays open.
            reply.raw = "HTTP/1.1 " + QByteArray::number(status) +
                        " OK\r\nContent-Length: 1000000000\r\n\r\n" + body;
            reply.slices = 2;
            reply.sliceIntervalMs = 600'000;
        }
        server->enqueue(reply);
        QCOMPARE(testing::await(uploadFile(env, writeFile(dir, "a.jpg", "a"))), status);
    }

    // A redirect that turns the upload into a GET sends no body and announces none; one that
    // keeps the POST sends the file again.
    void redirectedUpload_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("302") << 302;
        QTest::newRow("303") << 303;
        QTest::newRow("307") << 307;
    }
    void redirectedUpload() {
        QFETCH(int, status);
        const QByteArray content = randomBytes(200);
        // Replies are used in order: the redirect answers the upload and the second answers the
        // request that follows, whose 200 becomes the result.
        server->enqueue(Reply::redirect("/upload2", status));
        server->enqueue(Reply::json("{}"));
        QCOMPARE(testing::await(uploadFile(env, writeFile(dir, "a.jpg", content))), 200);
        const auto& again = server->requests().at(1);
        if (status == 307) {
            QCOMPARE(again.method, QByteArray("POST"));
            // Equal bodies mean the same boundary as well as the same content, so the file has to
            // be read again from its start.
            QCOMPARE(again.body, server->requests().at(0).body);
            QVERIFY(again.body.contains(content));
        } else {
            QCOMPARE(again.method, QByteArray("GET"));
            // Names are lowered before the test, so a content type or content length left over
            // from the upload is caught in any spelling.
            for (const QByteArray& name : again.headerNames())
                QVERIFY2(!name.toLower().startsWith("content-"), again.head.constData());
            QCOMPARE(again.body, QByteArray());
        }
    }

    void vanishedFileFailsBeforeAnythingIsSent() {
        const QString path = writeFile(dir, "gone.jpg", "a");
        QVERIFY(QFile::remove(path));
        QVERIFY_THROWS_EXCEPTION(errors::FileError, testing::await(uploadFile(env, path)));
        QCOMPARE(http->transfersUnderWay(), 0);  // failed before anything went out
        // Not even a connection may be opened, so the file has to be checked before the transfer
        // begins.
        QCOMPARE(server->connectionsAccepted(), 0);
    }

    void fileThatShrinksWhileSendingFailsTheUpload() {
        const QString path = writeFile(dir, "shrinks.jpg", randomBytes(2 * 1024 * 1024));
        // Building the request records the length of 2 MiB. The file is then cut to 1 MiB, so
        // sending runs out of data halfway through what was announced.
        http::HttpRequest request = uploadRequest(env, path, http::multipartBoundary());
        QVERIFY(QFile::resize(path, 1024 * 1024));  // after the length was taken
        QVERIFY_THROWS_EXCEPTION(errors::FileError, testing::await(http->send(std::move(request))));
        // Once the server has seen the connection end, it has read all that came.
        QTRY_VERIFY(server->connectionsAccepted() > 0 &&
                    server->connectionsEnded() == server->connectionsAccepted());
        QVERIFY(server->requests().isEmpty());  // no whole request ever arrived
    }

private:
    // Created once for the class and removed with its files at the end, so files written by one
    // test are still there for the next.
    QTemporaryDir dir;
    std::unique_ptr<FakeHttpServer> server;
    std::unique_ptr<http::CurlHttpClient> http;
    service::ServiceEnv env;
};

QTEST_MAIN(TestUploadWire)
#include "tst_upload_wire.moc"

// Request bodies: each route's limit is decided before the body is read, for announced and
// chunked bodies alike; past it the reply is 413 with Connection: close at once. Request JSON
// nested too deeply is refused, and hostile bodies cost the server little memory.
#include <QTest>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

using namespace std::chrono_literals;

// The tests talk to one server process, started before the first and stopped after the last, with
// its image limit lowered to 100,000 bytes so that the upload limit is cheap to exceed. Most
// requests are written by hand over a raw connection, because they announce sizes they never send
// or break off midway. The cases go from a declared size that is too large, through a body that
// grows too large and JSON that is too deep, to eight large bodies at once, after which the server
// must still answer.
class RequestBodiesTest : public QObject {
    Q_OBJECT

    ServerProcess server_{{"--max-image-bytes", "100000"}};

private slots:
    void initTestCase() { QVERIFY2(server_.start(), qPrintable(server_.output())); }
    void cleanupTestCase() { QVERIFY(server_.stop()); }

    void bodiesOverTheRouteLimitAreRefusedUnread_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("contentType");
        QTest::addColumn<bool>("chunked");
        QTest::addColumn<qint64>("size");
        const QString json = "application/json";
        const QString form = "multipart/form-data; boundary=b";
        for (const bool chunked : {false, true}) {
            const QString how = chunked ? "chunked" : "announced";
            for (const char* path : {"/login", "/registro", "/municipios", "/buscador"}) {
                // 64 * 1024 + 1 is 65,537, a single byte past 64 KiB.
                QTest::newRow(qPrintable(QString("%1, %2").arg(path, how)))
                    << QString(path) << json << chunked << qint64(64 * 1024 + 1);
            }
            // An upload may exceed the image limit by 64 KiB for the rest of the form, so the
            // first refused size is 100,000 + 65,536 + 1 = 165,537 bytes.
            QTest::newRow(qPrintable("/upload, " + how))
                << "/upload" << form << chunked << qint64(100'000 + 64 * 1024 + 1);
            QTest::newRow(qPrintable("/login 1 GiB, " + how))
                << "/login" << json << chunked << qint64(1) * 1024 * 1024 * 1024;
        }
    }

    void bodiesOverTheRouteLimitAreRefusedUnread() {
        QFETCH(QString, path);
        QFETCH(QString, contentType);
        QFETCH(bool, chunked);
        QFETCH(qint64, size);
        TestConnection connection(server_.apiPort());
        std::string head = "POST " + path.toStdString() +
                           " HTTP/1.1\r\nHost: t\r\nContent-Type: " + contentType.toStdString() +
                           "\r\n";
        if (chunked) {
            // The first chunk announces the whole size; its bytes are never sent.
            char line[32];
            // Chunk sizes are written in hexadecimal: 65,537 becomes "10001".
            std::snprintf(line, sizeof line, "%llx\r\n", static_cast<unsigned long long>(size));
            head += "Transfer-Encoding: chunked\r\n\r\n" + std::string(line);
        } else {
            head += "Content-Length: " + std::to_string(size) + "\r\n\r\n";
        }
        QVERIFY(connection.send(head));
        // No byte of the body has been sent, so a server that waited for it would leave this read
        // to run out its 10 seconds.
        const Reply reply = connection.readReply(10s);
        QCOMPARE(reply.status, 413);
        QVERIFY(reply.isError());
        QCOMPARE(QString::fromStdString(reply.header("connection")), QString("close"));
    }

    void chunkedBodyGrowingPastTheLimitIsRefused() {
        TestConnection connection(server_.apiPort());
        std::string request =
            "POST /municipios HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
        // Each chunk is 1024 bytes, 400 in hexadecimal, and small on its own. The first 64 add up
        // to exactly 65,536 bytes and the 65th goes past that, so only a running total can catch
        // it. No closing chunk follows.
        for (int i = 0; i < 70; ++i) request += "400\r\n" + std::string(1024, ' ') + "\r\n";
        // The result is not checked, because the server may refuse and close while chunks are
        // still being sent.
        connection.send(request);
        QCOMPARE(connection.readReply(10s).status, 413);
    }

    void jsonNestingIsBounded_data() {
        QTest::addColumn<int>("depth");
        QTest::addColumn<int>("status");
        QTest::newRow("32 levels") << 32 << 200;
        QTest::newRow("33 levels") << 33 << 400;
        QTest::newRow("10,000 levels") << 10'000 << 400;
    }

    void jsonNestingIsBounded() {
        QFETCH(int, depth);
        QFETCH(int, status);
        // The object itself is the first level.
        const std::string nested = std::string(depth - 1, '[') + std::string(depth - 1, ']');
        const std::string body = R"({"co_provincia":"01","x":)" + nested + "}";
        QCOMPARE(httpPost(server_.apiPort(), "/municipios", body).status, status);
    }

    void hostileBodiesCostLittleMemory() {
        // The peak is reset first, so that memory used by earlier tests can't hide the growth
        // measured here.
        server_.resetPeak();
        const long before = server_.peakKib();
        QVERIFY(before > 0);
        const std::string brackets(10 * 1024 * 1024, '[');
        std::vector<std::thread> senders;
        // Each thread writes its own element, and the main thread reads them only after joining,
        // so no lock is needed.
        std::vector<int> statuses(8);
        for (int i = 0; i < 8; ++i) {
            senders.emplace_back([&, i] {
                // Reads the refusal as soon as it comes rather than only after pushing all ten
                // megabytes, and waits for it as long as a loaded machine may need.
                TestConnection connection(server_.apiPort());
                connection.sendUntilAnswered(
                    "POST /municipios HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n"
                    "Content-Length: " +
                    std::to_string(brackets.size()) + "\r\n\r\n" + brackets);
                statuses[i] = connection.readReply(30s).status;
            });
        }
        for (auto& sender : senders) sender.join();
        for (const int status : statuses) QCOMPARE(status, 413);
        // The eight bodies come to 80 MiB together, so a server that kept them whole would go well
        // past the 32 MiB allowed.
        const long growth = server_.peakKib() - before;
        QVERIFY2(growth < 32 * 1024, qPrintable(QString("%1 KiB").arg(growth)));
        QCOMPARE(httpGet(server_.apiPort(), "/health").status, 200);
    }
};

QTEST_GUILESS_MAIN(RequestBodiesTest)
#include "test_request_bodies.moc"

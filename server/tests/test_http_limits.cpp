// The listener's limits against a real server: slow and idle clients hold nothing that others
// wait for, and every bound (head time, idle time, body rate, header size, connection count)
// closes the connection that breaks it. Bounds are loose: exact figures are for the benchmark.
#include <QElapsedTimer>
#include <QTest>
#include <memory>
#include <vector>

#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/server_process.h"

using namespace std::chrono_literals;

namespace {

std::string getRequest(const std::string& path, const std::string& extra = {}) {
    return "GET " + path + " HTTP/1.1\r\nHost: test\r\n" + extra + "\r\n";
}

}  // namespace

class HttpLimitsTest : public QObject {
    Q_OBJECT

private slots:
    void slowAndIdleClientsDoNotBlockOthers() {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        QVERIFY(uploadImage(server.apiPort(), "vista.png", samples::png()).isSuccess());

        std::vector<std::unique_ptr<TestConnection>> slow;
        std::vector<std::unique_ptr<TestConnection>> idle;
        const std::string head = getRequest("/health");
        for (int i = 0; i < 200; ++i) {
            slow.push_back(std::make_unique<TestConnection>(server.apiPort()));
            idle.push_back(
                std::make_unique<TestConnection>(i % 2 ? server.apiPort() : server.imagePort()));
        }
        // One byte every 2 s from each slow client while the others ask for real work.
        for (size_t round = 0; round < 3; ++round) {
            for (auto& connection : slow) connection->send(head.substr(round, 1));
            QElapsedTimer timer;
            timer.start();
            QCOMPARE(httpGet(server.apiPort(), "/health").status, 200);
            QCOMPARE(httpGet(server.imagePort(), "/vista.png").status, 200);
            // A server that waited on those clients would wait out their idle (5 s) or head
            // (10 s) time-outs; two quick requests take far less even on a loaded machine.
            QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
            QTest::qWait(2000);
        }
        QVERIFY(server.stop());
    }

    void boundsCloseTheConnectionsThatBreakThem() {
        ServerProcess server({"--idle-timeout", "1", "--head-timeout", "2", "--body-grace", "1",
                              "--body-min-rate", "100000"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();

        // Keep-alive: a second request on the same connection, then the idle bound.
        TestConnection kept(api);
        QVERIFY(kept.send(getRequest("/health")));
        QCOMPARE(kept.readReply().status, 200);
        QVERIFY(kept.send(getRequest("/health")));
        QCOMPARE(kept.readReply().status, 200);
        QVERIFY(kept.closedByServer(5s));

        // A head that never ends.
        TestConnection slowHead(api);
        QVERIFY(slowHead.send("GET /health HTTP/1.1\r\n"));
        QVERIFY(slowHead.closedByServer(6s));

        // A body far below the minimum rate once its grace is over.
        TestConnection slowBody(api);
        QVERIFY(
            slowBody.send("POST /municipios HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n"
                          "\r\n{"));
        QVERIFY(slowBody.closedByServer(6s));

        QVERIFY(server.stop());
    }

    void connectionsBeyondTheLimitAreClosedAndPlacesComeBack() {
        // Idle connections stay far longer than the test waits: only their closing frees them.
        ServerProcess server({"--idle-timeout", "60", "--max-connections", "20"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();

        // Connections beyond the limit are closed at once; those within still work. Each of
        // the twenty is answered first, so the server has surely taken them all.
        std::vector<std::unique_ptr<TestConnection>> open;
        for (int i = 0; i < 20; ++i) {
            open.push_back(std::make_unique<TestConnection>(api));
            QVERIFY(open.back()->send(getRequest("/health")));
            QCOMPARE(open.back()->readReply().status, 200);
        }
        TestConnection beyond(api);
        QVERIFY(beyond.closedByServer(2s));
        // Once the twenty are closed, their places are free again, as soon as the server has
        // seen them go.
        open.clear();
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(api, "/health").status, 200, 20000);
        QVERIFY(server.stop());
    }

    void oversizedHeadsGet431_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("17 KiB field") << QByteArray::fromStdString(
            getRequest("/health", "X-Big: " + std::string(17 * 1024, 'a') + "\r\n"));
        std::string fields;
        for (int i = 0; i < 101; ++i) fields += "X-F" + std::to_string(i) + ": v\r\n";
        QTest::newRow("101 fields") << QByteArray::fromStdString(getRequest("/health", fields));
    }

    void oversizedHeadsGet431() {
        QFETCH(QByteArray, request);
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        TestConnection connection(server.apiPort());
        QVERIFY(connection.send(request.toStdString()));
        const Reply reply = connection.readReply();
        QCOMPARE(reply.status, 431);
        QVERIFY(reply.isError());
        QVERIFY(server.stop());
    }
};

QTEST_GUILESS_MAIN(HttpLimitsTest)
#include "test_http_limits.moc"

// A hostile or broken server: each case must take the failure road of the service layer (an
// error of the application's own, reported as one line), never crash, hang the UI thread or
// take memory far beyond what the process already uses.

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include "fake_http_server.h"
#include "providers/curl_http_client.h"
#include "providers/errors.h"
#include "providers/service_call.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;

namespace {

long peakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ')[0].toLong();
    }
    return 0;
}

// Lowers the peak to the present resident size, so each case measures its own growth.
void resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// Streams a reply of any size from a generator without holding it in memory, and watches
// that the UI thread keeps turning while it does.
class StreamingServer final : public QObject {
public:
    using Chunk = std::function<QByteArray(qint64 sent)>;  // empty: end of reply

    explicit StreamingServer(Chunk next) : next_(std::move(next)) {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            socket_ = server_.nextPendingConnection();
            connect(socket_, &QTcpSocket::readyRead, this, [this] {
                socket_->readAll();
                pump();
            });
            connect(socket_, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        });
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }

private:
    void pump() {
        while (socket_ && socket_->state() == QAbstractSocket::ConnectedState &&
               socket_->bytesToWrite() < 4 * 1024 * 1024) {
            const QByteArray chunk = next_(sent_);
            if (chunk.isEmpty()) {
                socket_->disconnectFromHost();
                return;
            }
            sent_ += chunk.size();
            socket_->write(chunk);
        }
    }

    QTcpServer server_;
    QTcpSocket* socket_ = nullptr;
    Chunk next_;
    qint64 sent_ = 0;
};

}  // namespace

class TestHostilePeers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        http = std::make_unique<CurlHttpClient>();
        env = ServiceEnv{http.get(), nullptr, {}, {}};
        ticks = 0;
        heartbeat.setInterval(20);
        connect(&heartbeat, &QTimer::timeout, this, [this] { ++ticks; });
        heartbeat.start();
        resetPeakRss();
    }
    void cleanup() {
        heartbeat.stop();
        http.reset();
    }

    void hugeReplyFailsWithBoundedMemory_data() {
        QTest::addColumn<QByteArray>("lengthHeader");
        QTest::newRow("announced length") << QByteArray("Content-Length: 209715200\r\n");
        QTest::newRow("read until close") << QByteArray();
    }
    void hugeReplyFailsWithBoundedMemory() {
        QFETCH(QByteArray, lengthHeader);
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + lengthHeader + "\r\n[";
        const QByteArray filler(1024 * 1024, ' ');
        StreamingServer server([&](qint64 sent) {
            if (sent == 0) return head;
            return sent < 200ll * 1024 * 1024 ? filler : QByteArray();
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 testing::await(fetchJson(env, getAt(server.url())), 60000));
        const long grown = peakRssKb() - before;
        qInfo("200 MB reply (%s): peak RSS grew by %ld KB", QTest::currentDataTag(), grown);
        QVERIFY2(grown < 160 * 1024, "a 200 MB reply must not be held whole");
        QVERIFY(ticks > 0);
    }

    // A reply that announces 20 MB and stops at half, and a server that closes at once.
    void cutShortReplyFails_data() {
        QTest::addColumn<qint64>("sentBytes");
        QTest::newRow("stops half-way") << qint64(10 * 1024 * 1024);
        QTest::newRow("closes at once") << qint64(0);
    }
    void cutShortReplyFails() {
        QFETCH(qint64, sentBytes);
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            "20971520\r\n\r\n[";
        const QByteArray filler(1024 * 1024, ' ');
        StreamingServer server([&](qint64 sent) {
            if (sentBytes == 0) return QByteArray();
            if (sent == 0) return head;
            return sent < sentBytes ? filler : QByteArray();
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 testing::await(fetchJson(env, getAt(server.url())), 60000));
        const long grown = peakRssKb() - before;
        qInfo("reply that %s: peak RSS grew by %ld KB", QTest::currentDataTag(), grown);
        QVERIFY(grown < 64 * 1024);
    }

    void hugeHeaderFails() {
        const QByteArray head = "HTTP/1.1 200 OK\r\nX-Big: ";
        const QByteArray filler(1024 * 1024, 'a');
        StreamingServer server([&](qint64 sent) {
            if (sent == 0) return head;
            return sent < 100ll * 1024 * 1024 ? filler : QByteArray();
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 testing::await(fetchJson(env, getAt(server.url())), 60000));
        qInfo("100 MB header: peak RSS grew by %ld KB", peakRssKb() - before);
        QVERIFY(peakRssKb() - before < 64 * 1024);
    }

    void manySmallHeadersFail() {
        const QByteArray head = "HTTP/1.1 200 OK\r\n";
        const QByteArray header = "X-Many: " + QByteArray(1000, 'h') + "\r\n";
        StreamingServer server([&](qint64 sent) {
            if (sent == 0) return head;
            return sent < 100ll * 1024 * 1024 ? header.repeated(1000) : QByteArray();
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 testing::await(fetchJson(env, getAt(server.url())), 60000));
        QVERIFY(peakRssKb() - before < 64 * 1024);
    }

    void deeplyNestedReplyIsAFormatError() {
        const qint64 depth = 1000000;
        const QByteArray head =
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
            "Content-Length: " +
            QByteArray::number(2 * depth) + "\r\n\r\n";
        StreamingServer server([&](qint64 sent) -> QByteArray {
            if (sent == 0) return head;
            const qint64 bodySent = sent - head.size();
            if (bodySent < depth) return QByteArray(depth, '[');
            if (bodySent < 2 * depth) return QByteArray(depth, ']');
            return {};
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(FormatError, testing::await(fetchJson(env, getAt(server.url()))));
        qInfo("reply nested %lld deep: peak RSS grew by %ld KB", depth, peakRssKb() - before);
    }

    void endlessRedirectsFail() {
        FakeHttpServer server;
        server.setHandler([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply::redirect("/again");
        });
        const long before = peakRssKb();
        QVERIFY_THROWS_EXCEPTION(TransportError,
                                 testing::await(fetchJson(env, getAt(server.baseUrl()))));
        QCOMPARE(server.requests().size(), 6);
        qInfo("redirect loop: peak RSS grew by %ld KB", peakRssKb() - before);
    }

private:
    HttpRequest getAt(const std::string& base) {
        HttpRequest r;
        r.url = base + "/getstates";
        return r;
    }

    std::unique_ptr<CurlHttpClient> http;
    ServiceEnv env;
    QTimer heartbeat;
    int ticks = 0;
};

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostile_peers.moc"

// A hostile or broken server: each case must take the failure road of the service layer (an
// error of the application's own, reported as one line), never crash, hang the UI thread or
// take memory far beyond what the process already uses.

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <limits>

#include "client_env.h"
#include "fake_http_server.h"
#include "providers/errors/errors.h"
#include "providers/http/curl_http_client.h"
#include "providers/service/service_call.h"
#include "test_support.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;

namespace {

// A line of /proc/self/status in KB ("VmHWM:" the peak resident size, "VmRSS:" the present
// one), or -1 when it cannot be read.
long statusKb(const QByteArray& key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ')[0].toLong();
    }
    return -1;
}

// Lowers the peak to the present resident size, so each case measures its own growth. False
// when the peak cannot be lowered: every memory bound below would then measure nothing.
bool resetPeakRss() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (!f.open(QIODevice::WriteOnly) || f.write("5") != 1) return false;
    f.close();
    const long peak = statusKb("VmHWM:");
    const long now = statusKb("VmRSS:");
    return peak > 0 && now > 0 && peak - now < 4 * 1024;
}

// What a reply stopped at the client's cap (64 MiB) may add to the peak: the body grows by
// doubling its buffer, each step freeing the one before, so it peaks near the cap itself, beside
// what the test's own server holds queued (4 MiB) and curl's buffers.
constexpr long kReplyCapGrowthKb = (64 + 12) * 1024;

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer keeps freed memory in a quarantine (256 MiB by default), where the buffers a
// growing reply gives up would count too. A short one keeps the measure what it is without the
// sanitizer, plus its shadow (a byte for every eight) and the quarantine itself; what was freed
// last is still checked for use after its release.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=8"; }
constexpr long kSanitizerSlackKb = (8 + 8) * 1024;
#else
constexpr long kSanitizerSlackKb = 0;
#endif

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
        http = std::make_unique<http::CurlHttpClient>();
        env = testing::serviceEnv(http.get(), nullptr, {});
        ticks = 0;
        heartbeat.setInterval(20);
        connect(&heartbeat, &QTimer::timeout, this, [this] { ++ticks; });
        heartbeat.start();
        QVERIFY2(resetPeakRss(), "the peak resident size cannot be read or lowered");
        peakBefore = statusKb("VmHWM:");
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
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            testing::await(service::fetchJson(env, getAt(server.url())), 60000));
        const long grown = grownKb();
        qInfo("200 MB reply (%s): peak RSS grew by %ld KB", QTest::currentDataTag(), grown);
        QVERIFY2(grown < kReplyCapGrowthKb + kSanitizerSlackKb,
                 "a reply is held no further than its cap");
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
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            testing::await(service::fetchJson(env, getAt(server.url())), 60000));
        const long grown = grownKb();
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
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            testing::await(service::fetchJson(env, getAt(server.url())), 60000));
        const long grown = grownKb();
        qInfo("100 MB header: peak RSS grew by %ld KB", grown);
        QVERIFY(grown < 64 * 1024);
    }

    void manySmallHeadersFail() {
        const QByteArray head = "HTTP/1.1 200 OK\r\n";
        const QByteArray header = "X-Many: " + QByteArray(1000, 'h') + "\r\n";
        StreamingServer server([&](qint64 sent) {
            if (sent == 0) return head;
            return sent < 100ll * 1024 * 1024 ? header.repeated(1000) : QByteArray();
        });
        QVERIFY_THROWS_EXCEPTION(
            errors::TransportError,
            testing::await(service::fetchJson(env, getAt(server.url())), 60000));
        QVERIFY(grownKb() < 64 * 1024);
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
        QVERIFY_THROWS_EXCEPTION(errors::FormatError,
                                 testing::await(service::fetchJson(env, getAt(server.url()))));
        const long grown = grownKb();
        qInfo("reply nested %lld deep: peak RSS grew by %ld KB", depth, grown);
        QVERIFY2(grown < 64 * 1024, "parsing stops at the nesting limit");
    }

    void endlessRedirectsFail() {
        FakeHttpServer server;
        server.setHandler([](const FakeHttpServer::Request&) {
            return FakeHttpServer::Reply::redirect("/again");
        });
        QVERIFY_THROWS_EXCEPTION(errors::TransportError,
                                 testing::await(service::fetchJson(env, getAt(server.baseUrl()))));
        QCOMPARE(server.requests().size(), 6);
        const long grown = grownKb();
        qInfo("redirect loop: peak RSS grew by %ld KB", grown);
        QVERIFY(grown < 16 * 1024);
    }

private:
    http::HttpRequest getAt(const std::string& base) {
        http::HttpRequest r;
        r.url = base + "/getstates";
        return r;
    }

    // Growth of the peak resident size since init(); unreadable counts as unbounded.
    long grownKb() const {
        const long peak = statusKb("VmHWM:");
        return peak > 0 ? peak - peakBefore : std::numeric_limits<long>::max();
    }

    std::unique_ptr<http::CurlHttpClient> http;
    service::ServiceEnv env;
    QTimer heartbeat;
    int ticks = 0;
    long peakBefore = 0;
};

QTEST_GUILESS_MAIN(TestHostilePeers)
#include "tst_hostile_peers.moc"

// Password hashing under load and guessing: hashes run on a bounded pool, so reads keep
// answering and a full queue answers 503 at once; a flood of failing logins from many addresses
// neither fills the queue for the owner nor locks her out; failed logins from one address never
// lock out the owner at another; X-Forwarded-For counts only from a trusted proxy, and each
// forwarded client lands in a throttle of its own.
#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

// The sanitizer build's server does the work of each request several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kInstrumentedSlowdown = 3;
#else
constexpr qint64 kInstrumentedSlowdown = 1;
#endif

Reply logIn(int port, const std::string& email, const std::string& password,
            const std::string& from = {}, const Headers& headers = {}) {
    Headers withType = headers;
    withType.emplace("Content-Type", "application/json");
    return httpRequest(port, "POST", "/login", withType,
                       Json{{"email", email}, {"password", password}}.dump(), from);
}

}  // namespace

class PasswordLoadTest : public QObject {
    Q_OBJECT

private slots:
    void loginFloodLeavesReadsAnsweringAndOverflowsWith503() {
        ServerProcess server({"--hash-queue", "8"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        QVERIFY(!registerAndLogIn(api, "flood@example.com", "la clave").empty());

        // From 64 addresses: one client alone may hold only two places of the queue.
        std::vector<std::thread> logins;
        std::vector<Reply> replies(64);
        std::atomic<int> hashed{0};
        std::atomic<int> turnedAway{0};
        for (int i = 0; i < 64; ++i) {
            logins.emplace_back([&, i] {
                replies[i] =
                    logIn(api, "flood@example.com", "la clave", "127.0.4." + std::to_string(i + 1));
                if (replies[i].status == 200) ++hashed;
                if (replies[i].status == 503) ++turnedAway;
            });
        }
        // The queue is full (logins are turned away), so hashes are running and waiting.
        QTRY_VERIFY_WITH_TIMEOUT(turnedAway > 0, 60000);
        QCOMPARE(httpGet(api, "/getstates").status, 200);
        const int hashedBeforeTheRead = hashed;
        for (int i = 0; i < 4; ++i) QCOMPARE(httpGet(api, "/getstates").status, 200);
        for (auto& login : logins) login.join();
        int accepted = 0;
        int busy = 0;
        for (const Reply& reply : replies) {
            if (reply.status == 200) ++accepted;
            if (reply.status == 503) {
                ++busy;
                QVERIFY(reply.isError());
                QVERIFY(!reply.header("retry-after").empty());
            }
        }
        QCOMPARE(accepted + busy, 64);
        QVERIFY(busy > 0);
        QVERIFY(accepted >= 8);
        // Reads never queue behind hashes: a read made while the queue was full came back
        // while hashing went on, where one that waited for the hashes would come back after the
        // last of them. Measured against the hashes themselves, which a loaded machine slows
        // as much, rather than against the clock.
        QVERIFY2(hashedBeforeTheRead < accepted,
                 qPrintable(QString("%1 of %2 hashed").arg(hashedBeforeTheRead).arg(accepted)));
        QVERIFY(server.stop());
    }

    // 48 addresses keep sending wrong passwords for many accounts, as fast as they are answered.
    // Once the first burst of them has been hashed (until then they look like anyone else and
    // fill the queue), the owner logs in from an address that has not failed, and is let in each
    // time within 5 s.
    void loginFloodFromManyAddressesLeavesTheOwnerIn() {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        QVERIFY(!registerAndLogIn(api, "owner@example.com", "la de verdad").empty());
        // The owner's login with the server to herself. The flood slows hers by a running hash
        // and by the cores its refused requests keep busy, several times over in the sanitizer
        // build, whose server answers each refusal at a fraction of the speed; waiting behind
        // the queue would cost 16 rounds of two hashes, and a refusal fails at once.
        QElapsedTimer quietTimer;
        quietTimer.start();
        QCOMPARE(logIn(api, "owner@example.com", "la de verdad", "127.0.6.1").status, 200);
        const qint64 limit =
            std::max<qint64>(5000, 6 * quietTimer.elapsed()) * kInstrumentedSlowdown;

        struct Flood {
            std::atomic<bool> on = true;
            std::atomic<int> failed = 0;  // flooders that have had a wrong password answered
            std::atomic<int> refused = 0;
            std::atomic<int> unexpected = -1;  // the status of an unexpected reply
            std::vector<std::thread> threads;
            void stop() {
                on = false;
                for (auto& thread : threads) {
                    if (thread.joinable()) thread.join();
                }
            }
            ~Flood() { stop(); }
        } flood;
        for (int i = 0; i < 48; ++i) {
            flood.threads.emplace_back([&flood, api, i] {
                const std::string from = "127.0.5." + std::to_string(i + 1);
                bool hasFailed = false;
                for (int n = 0; flood.on; ++n) {
                    const std::string victim = "v" + std::to_string(n % 40) + "@example.com";
                    const int status = logIn(api, victim, "adivina", from).status;
                    if (status == 401 && !hasFailed) {
                        hasFailed = true;
                        ++flood.failed;
                    }
                    if (status == 503 || status == 429) ++flood.refused;
                    if (status != 401 && status != 503 && status != 429) flood.unexpected = status;
                }
            });
        }
        // The first burst: a full queue (32) and the two hashes running.
        QTRY_VERIFY_WITH_TIMEOUT(flood.failed >= 34, 120000);

        int accepted = 0;
        QString failures;
        for (int attempt = 0; attempt < 6; ++attempt) {
            QElapsedTimer timer;
            timer.start();
            const Reply reply = logIn(api, "owner@example.com", "la de verdad", "127.0.6.1");
            const qint64 took = timer.elapsed();
            if (reply.status == 200 && took < limit) {
                ++accepted;
            } else {
                failures += QString(" %1 after %2 ms;").arg(reply.status).arg(took);
            }
        }
        flood.stop();
        QVERIFY2(accepted >= 5, qPrintable(failures + QString(" limit %1 ms").arg(limit)));
        QVERIFY(flood.refused > 0);  // the flood was refused, not served
        QCOMPARE(flood.unexpected.load(), -1);
        QVERIFY(server.stop());
    }

    void guessesFromOneAddressNeverLockOutTheOwner() {
        ServerProcess server;
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        QVERIFY(!registerAndLogIn(api, "duena@example.com", "su clave").empty());

        int refusedEarly = 0;
        for (int i = 0; i < 50; ++i) {
            const int status = logIn(api, "duena@example.com", "adivina", "127.0.0.2").status;
            QVERIFY(status == 401 || status == 429);
            refusedEarly += status == 429;
        }
        QVERIFY(refusedEarly > 0);
        QCOMPARE(logIn(api, "duena@example.com", "su clave", "127.0.0.2").status, 429);
        QCOMPARE(logIn(api, "duena@example.com", "su clave", "127.0.0.1").status, 200);
        QVERIFY(server.stop());
    }

    void forwardedForCountsOnlyFromATrustedProxy() {
        ServerProcess direct;
        ServerProcess proxied({"--trusted-proxy", "127.0.0.1"});
        QVERIFY2(direct.start(), qPrintable(direct.output()));
        QVERIFY2(proxied.start(), qPrintable(proxied.output()));
        const Headers guesser = {{"X-Forwarded-For", "198.51.100.1, 10.9.9.9"}};
        const Headers owner = {{"X-Forwarded-For", "10.1.1.1"}};
        for (ServerProcess* server : {&direct, &proxied}) {
            QVERIFY(!registerAndLogIn(server->apiPort(), "p@example.com", "buena").empty());
            // Seven failures, waiting out each delay, leave a delay of four seconds.
            for (int failures = 0; failures < 7;) {
                const Reply reply = logIn(server->apiPort(), "p@example.com", "mala", {}, guesser);
                if (reply.status == 401) ++failures;
                if (reply.status == 429)
                    QTest::qWait(1000 * std::stoi(reply.header("retry-after")));
            }
            // Behind the proxy the guesser is 10.9.9.9, and the owner at 10.1.1.1 gets in;
            // without a trusted proxy the header is the client's own text and changes nothing.
            const int expected = server == &proxied ? 200 : 429;
            QCOMPARE(logIn(server->apiPort(), "p@example.com", "buena", {}, owner).status,
                     expected);
        }
        QVERIFY(direct.stop());
        QVERIFY(proxied.stop());
    }

    // With one registration an hour per client, a second registration shows whether two
    // forwarded hops count as one client. A hop that is no address counts as its own text,
    // never as the proxy; IPv6 clients count by their /64.
    void forwardedHopsLandInTheirOwnThrottle_data() {
        QTest::addColumn<QString>("first");  // "" sends no X-Forwarded-For: the proxy itself
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("sameClient");

        QTest::newRow("address, then with a port") << "198.51.100.1"
                                                   << "198.51.100.1:4711" << true;
        QTest::newRow("other addresses, with ports") << "198.51.100.2:80"
                                                     << "198.51.100.3:80" << false;
        QTest::newRow("[v6]:port, then bare") << "[2001:db8:0:1::1]:443"
                                              << "2001:db8:0:1::1" << true;
        QTest::newRow("one /64") << "2001:db8:0:2::1"
                                 << "2001:db8:0:2:ffff::2" << true;
        QTest::newRow("two /64s") << "2001:db8:0:3::1"
                                  << "2001:db8:0:4::1" << false;
        QTest::newRow("unknown twice") << "unknown"
                                       << "unknown" << true;
        QTest::newRow("no address, then the proxy") << "proxy-said-this"
                                                    << "" << false;
    }

    void forwardedHopsLandInTheirOwnThrottle() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, sameClient);
        if (!hopServer_) {
            hopServer_ = std::make_unique<ServerProcess>(
                QStringList{"--trusted-proxy", "127.0.0.1", "--registrations-per-hour", "1"});
            QVERIFY2(hopServer_->start(), qPrintable(hopServer_->output()));
        }
        const auto registerVia = [&](const QString& hop, const std::string& email) {
            Headers headers = {{"Content-Type", "application/json"}};
            if (!hop.isEmpty())
                headers.emplace("X-Forwarded-For", "203.0.113.9, " + hop.toStdString());
            return httpRequest(hopServer_->apiPort(), "POST", "/registro", headers,
                               registrationForm(email, "una clave"))
                .status;
        };
        const std::string row = std::to_string(++hopRows_);
        QCOMPARE(registerVia(first, "a-" + row + "@example.com"), 201);
        QCOMPARE(registerVia(second, "b-" + row + "@example.com"), sameClient ? 429 : 201);
    }

    void cleanupTestCase() {
        if (hopServer_) QVERIFY(hopServer_->stop());
    }

private:
    std::unique_ptr<ServerProcess> hopServer_;
    int hopRows_ = 0;
};

QTEST_GUILESS_MAIN(PasswordLoadTest)
#include "test_password_load.moc"

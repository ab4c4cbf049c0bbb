// Password hashing under load and guessing: hashes run on a bounded pool, so reads keep
// answering and a full queue answers 503 at once; failed logins from one address never lock
// out the owner at another; X-Forwarded-For counts only from a trusted proxy.
#include <QTest>
#include <atomic>
#include <thread>
#include <vector>

#include "support/http_client.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;

namespace {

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

        std::vector<std::thread> logins;
        std::vector<Reply> replies(64);
        std::atomic<int> hashed{0};
        std::atomic<int> turnedAway{0};
        for (int i = 0; i < 64; ++i) {
            logins.emplace_back([&, i] {
                replies[i] = logIn(api, "flood@example.com", "la clave");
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
};

QTEST_GUILESS_MAIN(PasswordLoadTest)
#include "test_password_load.moc"

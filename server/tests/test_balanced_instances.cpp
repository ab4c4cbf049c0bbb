// Two instances on one PostgreSQL database behind nginx, configured with the repository's
// example configuration: requests alternate between them; accounts, sessions, the catalogue,
// images and failed-login counts are the same through either; and when the database stops for
// a few seconds under load, every request is answered 503 at once, nothing acknowledged is lost,
// and both instances serve again once it is back, without a restart.
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <mutex>
#include <thread>

#include "storage/postgres/pg_connection.h"
#include "support/balanced_deployment.h"
#include "support/http_client.h"
#include "support/image_samples.h"

using Json = nlohmann::ordered_json;

namespace {

const std::string kPassword = "contraseña segura";

std::string credentials(const std::string& email, const std::string& password = kPassword) {
    return Json{{"email", email}, {"password", password}}.dump();
}

bool listed(const Reply& list, const std::string& name) {
    if (!list.isSuccess()) return false;
    const Json& names = list.json["images"];
    return std::find(names.begin(), names.end(), Json(name)) != names.end();
}

int occurrences(const QString& text, const QString& part) { return text.count(part); }

}  // namespace

class BalancedInstancesTest : public QObject {
    Q_OBJECT

    // No registration or upload limit: the load below registers and uploads from one address
    // (some 60 uploads a second, past the 120 an hour per instance).
    BalancedDeployment deployment_{
        {.instances = 2,
         .serverArguments = {"--registrations-per-hour", "0", "--uploads-per-hour", "0"}}};

    int a() { return deployment_.instance(0).apiPort(); }
    int b() { return deployment_.instance(1).apiPort(); }
    int aImages() { return deployment_.instance(0).imagePort(); }
    int bImages() { return deployment_.instance(1).imagePort(); }
    int balancer() { return deployment_.nginx().apiPort(); }
    int balancerImages() { return deployment_.nginx().imagePort(); }

private slots:
    void initTestCase() { QVERIFY2(deployment_.start(), qPrintable(deployment_.failure())); }
    void cleanupTestCase() { deployment_.stop(); }

    void theBalancerTakesTurns() {
        for (int i = 0; i < 6; ++i) QCOMPARE(httpGet(balancer(), "/health").status, 200);
        // Access log lines are written once the reply is out: waited for.
        for (int i = 0; i < 2; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(
                occurrences(deployment_.instance(i).output(), "\"GET /health\" 200"), 3, 5000);
        }
    }

    // nginx makes the request's id ($request_id): its log line, the reply and the instance's
    // log line show the same one, and a client cannot choose it.
    void oneRequestIdInNginxTheReplyAndTheInstance() {
        const Reply reply = httpGet(balancer(), "/getstates", {{"X-Request-ID", "chosen-by-me"}});
        QCOMPARE(reply.status, 200);
        const QString id = QString::fromStdString(reply.header("x-request-id"));
        QVERIFY2(QRegularExpression("^[0-9a-f]{32}$").match(id).hasMatch(), qPrintable(id));
        const auto nginxLog = [&] {
            QFile log(deployment_.nginx().accessLogPath());
            return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(
            nginxLog().contains("\"GET /getstates HTTP/1.1\" 200 " + id + "\n"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(
            occurrences(deployment_.instance(0).output() + deployment_.instance(1).output(),
                        "\"GET /getstates\" 200 "),
            1, 5000);
        const QString both = deployment_.instance(0).output() + deployment_.instance(1).output();
        QCOMPARE(occurrences(both, "ms " + id + "\n"), 1);
        QCOMPARE(occurrences(both, "chosen-by-me"), 0);
    }

    void whatOneInstanceStoresTheOtherServes() {
        // An account made through A logs in through B, and B's token works on A.
        QCOMPARE(httpPost(a(), "/registro", registrationForm("ana@example.com", kPassword)).status,
                 201);
        const Reply login = httpPost(b(), "/login", credentials("ana@example.com"));
        QVERIFY2(login.isSuccess(), login.body.c_str());
        const std::string token = login.json["user"][0]["token"];
        const Headers session = {{"Authorization", token}};

        // A rename through B shows in A's list and in A's whole catalogue, kept or not.
        QVERIFY(httpGet(a(), "/getstates").body.find("Madrid") != std::string::npos);
        const Reply renamed =
            httpGet(b(), "/provincias",
                    {{"Authorization", token},
                     {"provincia", R"({"co_provincia":"28","nombre":"Madriz"})"}});
        QCOMPARE(renamed.status, 200);
        const Reply provinces = httpGet(a(), "/provincias", session);
        QVERIFY(provinces.body.find("\"Madriz\"") != std::string::npos);
        // A keeps its catalogue in memory and hears of the rename from the database.
        QTRY_VERIFY_WITH_TIMEOUT(
            httpGet(a(), "/getstates").body.find("\"Madriz\"") != std::string::npos, 1000);

        // An image uploaded through A is listed, served and deleted through B; A then has none.
        const std::string content = samples::png() + std::string(300'000, 'x');
        QVERIFY(uploadImage(a(), "compartida.png", content).isSuccess());
        QVERIFY(listed(httpGet(b(), "/getimages"), "compartida.png"));
        QCOMPARE(httpGet(bImages(), "/compartida.png").body, content);
        const Reply deleted =
            httpGet(b(), "/getimages", {{"foto", R"({"name":"compartida.png"})"}});
        QVERIFY(deleted.isSuccess());
        QVERIFY(!listed(deleted, "compartida.png"));
        QCOMPARE(httpGet(aImages(), "/compartida.png").status, 404);
        QVERIFY(!listed(httpGet(a(), "/getimages"), "compartida.png"));
    }

    void sessionsExpireOnEveryInstanceAtOnce() {
        // A third instance issues tokens that live three seconds: time enough, on a loaded
        // machine, for the two requests below to come before the end.
        ServerProcess shortLived({"--database",
                                  QString::fromStdString(deployment_.cluster().conninfo()),
                                  "--images", "postgresql", "--token-ttl", "3"});
        QVERIFY2(shortLived.start(), qPrintable(shortLived.output()));
        const std::string token =
            registerAndLogIn(shortLived.apiPort(), "breve@example.com", kPassword);
        QVERIFY(!token.empty());
        const Headers session = {{"Authorization", token}};
        QCOMPARE(httpGet(a(), "/provincias", session).status, 200);
        QCOMPARE(httpGet(b(), "/provincias", session).status, 200);

        // Once the token has run out on one instance, it has on all of them.
        QTRY_COMPARE_WITH_TIMEOUT(httpGet(a(), "/provincias", session).status, 401, 20000);
        QCOMPARE(httpGet(b(), "/provincias", session).status, 401);
        QCOMPARE(httpGet(shortLived.apiPort(), "/provincias", session).status, 401);
        // The next login anywhere deletes the expired session.
        QVERIFY(httpPost(a(), "/login", credentials("ana@example.com")).isSuccess());
        delivery::postgres::PgConnection database(deployment_.cluster().conninfo());
        QCOMPARE(database
                     .exec("SELECT count(*) FROM sessions s JOIN accounts a ON a.id = s.account_id "
                           "WHERE a.email = 'breve@example.com'")
                     .integer(0, 0),
                 0);
        QVERIFY(shortLived.stop());
    }

    void failedLoginsCountOnEveryInstance() {
        QCOMPARE(httpPost(a(), "/registro", registrationForm("luis@example.com", kPassword)).status,
                 201);
        // Five wrong passwords, spread over both instances and the balancer...
        const int ports[] = {a(), b(), balancer(), a(), b()};
        for (const int port : ports) {
            QCOMPARE(httpPost(port, "/login", credentials("luis@example.com", "mal")).status, 401);
        }
        // ...count as five on each: the next attempt waits, wherever it goes.
        for (const int port : {a(), b(), balancer()}) {
            const Reply refused = httpPost(port, "/login", credentials("luis@example.com"));
            QCOMPARE(refused.status, 429);
            QVERIFY(!refused.header("retry-after").empty());
        }
    }

    void theBalancerPassesRangesAndValidators() {
        std::string content = samples::png() + std::string(200'000, 'r');
        QVERIFY(uploadImage(balancer(), "rango.png", content).isSuccess());
        const Reply whole = httpGet(balancerImages(), "/rango.png");
        QCOMPARE(whole.body, content);
        QCOMPARE(whole.header("accept-ranges"), std::string("bytes"));
        const Reply part =
            httpGet(balancerImages(), "/rango.png", {{"Range", "bytes=131070-131080"}});
        QCOMPARE(part.status, 206);
        QCOMPARE(part.body, content.substr(131070, 11));
        QCOMPARE(httpGet(balancerImages(), "/rango.png", {{"If-None-Match", whole.header("etag")}})
                     .status,
                 304);
        // Either instance gives the same validators for the same content.
        QCOMPARE(httpGet(aImages(), "/rango.png").header("etag"), whole.header("etag"));
        QCOMPARE(httpGet(bImages(), "/rango.png").header("etag"), whole.header("etag"));
    }

    // Last: stops the database under load through the balancer.
    void anOutageUnderLoadLosesNothingAcknowledged() {
        const qint64 pids[] = {deployment_.instance(0).pid(), deployment_.instance(1).pid()};
        std::atomic<bool> running{true};
        std::atomic<bool> databaseDown{false};
        std::mutex mutex;
        std::vector<std::string> acknowledgedAccounts, acknowledgedImages;
        std::vector<std::string> unexpected;
        std::atomic<long long> slowestOutageReplyMs{0};
        std::atomic<int> outageReplies{0};

        auto client = [&](int id) {
            for (int n = 0; running; ++n) {
                const std::string name = "c" + std::to_string(id) + "-" + std::to_string(n);
                QElapsedTimer timer;
                timer.start();
                const bool down = databaseDown;
                Reply reply;
                if (n % 2 == 0) {
                    reply = httpPost(balancer(), "/registro",
                                     registrationForm(name + "@example.com", kPassword));
                } else {
                    reply = uploadImage(balancer(), name + ".png", samples::png());
                }
                const long long elapsed = timer.elapsed();
                std::lock_guard lock(mutex);
                if (reply.status != 200 && reply.status != 201 && reply.status != 503) {
                    unexpected.push_back(name + ": " + std::to_string(reply.status) + " after " +
                                         std::to_string(elapsed) + " ms");
                }
                if (reply.status == 201) acknowledgedAccounts.push_back(name + "@example.com");
                if (reply.status == 200) acknowledgedImages.push_back(name + ".png");
                if (down && databaseDown && reply.status == 503) {
                    ++outageReplies;
                    if (elapsed > slowestOutageReplyMs) slowestOutageReplyMs = elapsed;
                }
                if (reply.status == 503) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        };
        std::vector<std::thread> clients;
        for (int id = 0; id < 4; ++id) clients.emplace_back(client, id);

        QTest::qWait(1000);
        QVERIFY(deployment_.cluster().stop());
        databaseDown = true;
        // Longer than the bound on outage replies below, which a reply waiting for the
        // database would otherwise never reach within the outage.
        QTest::qWait(6000);
        databaseDown = false;
        QVERIFY(deployment_.cluster().start());
        // Both instances serve again by themselves.
        QTRY_VERIFY_WITH_TIMEOUT(httpGet(a(), "/getimages").isSuccess(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(httpGet(b(), "/getimages").isSuccess(), 10000);
        QTest::qWait(1000);
        running = false;
        for (auto& thread : clients) thread.join();

        QCOMPARE(deployment_.instance(0).pid(), pids[0]);
        QCOMPARE(deployment_.instance(1).pid(), pids[1]);
        // Only successes and 503: no 500, no 502 from nginx, no connection cut.
        QVERIFY2(unexpected.empty(), unexpected.empty() ? "" : unexpected.front().c_str());
        QVERIFY(outageReplies > 0);
        // At once: a reply held back by the outage (waiting for a connection, or for libpq's
        // 3 s connect time-out) would take 3 s or more. Loose for a loaded machine.
        QVERIFY2(slowestOutageReplyMs < 3000, qPrintable(QString::number(slowestOutageReplyMs)));
        QVERIFY(!acknowledgedAccounts.empty() && !acknowledgedImages.empty());

        // Everything acknowledged is there, through either instance.
        const Reply list = httpGet(a(), "/getimages");
        for (const auto& image : acknowledgedImages) {
            QVERIFY2(listed(list, image), image.c_str());
        }
        QCOMPARE(httpGet(bImages(), "/" + acknowledgedImages.back()).body, samples::png());
        delivery::postgres::PgConnection database(deployment_.cluster().conninfo());
        for (const auto& email : acknowledgedAccounts) {
            QCOMPARE(database
                         .exec("SELECT count(*) FROM accounts WHERE email = $1",
                               delivery::postgres::PgParams().text(email))
                         .integer(0, 0),
                     1);
        }
        QVERIFY(httpPost(b(), "/login", credentials(acknowledgedAccounts.front())).isSuccess());
    }
};

QTEST_GUILESS_MAIN(BalancedInstancesTest)
#include "test_balanced_instances.moc"

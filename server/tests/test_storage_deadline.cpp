// Storage held by another connection for longer than the request timeout: requests that wait on
// it are answered 503 with Retry-After at their deadline (their statement stopped, nothing of them
// kept) and the same connections serve again once it is free, while /health and what needs no
// database keep answering at once. PostgreSQL tables held with LOCK TABLE, and an SQLite write
// transaction.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "storage/postgres/pg_connection.h"
#include "support/http_client.h"
#include "support/image_samples.h"
#include "support/pg_test_cluster.h"
#include "support/server_process.h"

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using delivery::postgres::PgConnection;

namespace {

const std::string kPassword = "contraseña segura";
// Short, so that the test sees it pass; the held storage stays held well beyond it.
constexpr qint64 kDeadlineMs = 2000;
constexpr qint64 kHeldMs = 6000;
// A reply that comes this soon after the deadline came from the deadline, not from the storage
// being freed (which happens at kHeldMs at the earliest).
constexpr qint64 kLateMs = 4500;

struct Timed {
    Reply reply;
    qint64 ms = 0;
};

// Runs every call at once, each on a thread of its own, and gives their replies and times.
std::vector<Timed> together(const std::vector<std::function<Reply()>>& calls) {
    std::vector<Timed> results(calls.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < calls.size(); ++i) {
        threads.emplace_back([&, i] {
            QElapsedTimer timer;
            timer.start();
            results[i].reply = calls[i]();
            results[i].ms = timer.elapsed();
        });
    }
    for (auto& thread : threads) thread.join();
    return results;
}

// Asks the given paths over and over on a thread of its own until stopped, keeping the slowest
// answer and the answers that were not 200.
class Prober {
public:
    explicit Prober(std::vector<std::pair<int, std::string>> targets)
        : targets_(std::move(targets)), thread_([this] { run(); }) {}
    ~Prober() { stop(); }

    void stop() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
    }
    qint64 slowestMs() const { return slowest_; }
    int probes() const { return probes_; }
    int failures() const { return failures_; }

private:
    void run() {
        while (!stopping_) {
            for (const auto& [port, path] : targets_) {
                QElapsedTimer timer;
                timer.start();
                const Reply reply = httpGet(port, path);
                slowest_ = std::max<qint64>(slowest_, timer.elapsed());
                ++probes_;
                if (reply.status != 200) ++failures_;
            }
            std::this_thread::sleep_for(100ms);
        }
    }

    std::vector<std::pair<int, std::string>> targets_;
    std::atomic<bool> stopping_{false};
    std::atomic<qint64> slowest_{0};
    std::atomic<int> probes_{0};
    std::atomic<int> failures_{0};
    std::thread thread_;
};

// Holds PostgreSQL tables in ACCESS EXCLUSIVE mode, as a long migration or a VACUUM FULL does,
// from a connection of its own, until released.
class HeldTables {
public:
    HeldTables(const std::string& conninfo, const std::string& tables) : connection_(conninfo) {
        connection_.execScript("BEGIN");
        connection_.execScript(("LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE").c_str());
        timer_.start();
    }
    ~HeldTables() { release(); }
    // Keeps them until `ms` after they were taken, then lets them go.
    void releaseAfter(qint64 ms) {
        if (timer_.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms - timer_.elapsed()));
        release();
    }
    void release() {
        if (released_) return;
        released_ = true;
        connection_.execScript("ROLLBACK");
    }

private:
    PgConnection connection_;
    QElapsedTimer timer_;
    bool released_ = false;
};

// A write transaction on the SQLite file, held from another connection until released.
class HeldWriteLock {
public:
    explicit HeldWriteLock(const QString& file) {
        sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        ok_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        timer_.start();
    }
    ~HeldWriteLock() {
        release();
        sqlite3_close(db_);
    }
    bool ok() const { return ok_; }
    void releaseAfter(qint64 ms) {
        if (timer_.elapsed() < ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(ms - timer_.elapsed()));
        release();
    }
    void release() {
        if (!ok_) return;
        ok_ = false;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_ = nullptr;
    bool ok_ = false;
    QElapsedTimer timer_;
};

std::string credentials(const std::string& email) {
    return Json{{"email", email}, {"password", kPassword}}.dump();
}

std::int64_t count(const std::string& conninfo, const char* fixedSql) {
    return PgConnection(conninfo).exec(fixedSql).integer(0, 0);
}

// A reply that the deadline gave: 503 with Retry-After, after the deadline and well before the
// storage was freed.
QString deadlineProblem(const Timed& timed) {
    if (timed.reply.status != 503) {
        return QString("status %1: %2")
            .arg(timed.reply.status)
            .arg(QString::fromStdString(timed.reply.body.substr(0, 200)));
    }
    if (timed.reply.header("retry-after").empty()) return "no Retry-After";
    if (!timed.reply.isError()) return "not an error envelope";
    if (timed.ms < kDeadlineMs - 200 || timed.ms > kLateMs) {
        return QString("answered after %1 ms").arg(timed.ms);
    }
    return {};
}

}  // namespace

class StorageDeadlineTest : public QObject {
    Q_OBJECT

private slots:
    // The tables that the catalogue, the provinces and the search read are held: what needs
    // them is answered 503 at the deadline; the catalogue (kept in memory), an image file (a
    // folder) and /health answer at once throughout; the image list (the folder, read on the
    // storage queue behind the waiting work) gives its data or 503 by the deadline.
    void postgresqlTablesHeldPastTheDeadline() {
        PgTestDatabase database;
        ServerProcess server({"--database", QString::fromStdString(database.conninfo()),
                              "--request-timeout", QString::number(kDeadlineMs / 1000)});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        const std::string token = registerAndLogIn(api, "ana@example.com", kPassword);
        QVERIFY(!token.empty());
        QVERIFY(uploadImage(api, "foto.png", samples::png()).isSuccess());
        const Headers session = {{"Authorization", token}};

        HeldTables held(database.conninfo(),
                        "catalogue_revision, provinces, municipalities, documents, images");
        Prober prober({{api, "/health"}, {server.imagePort(), "/foto.png"}});
        // Sixteen at once: four of each.
        std::vector<std::function<Reply()>> calls;
        for (int i = 0; i < 4; ++i) {
            calls.push_back([&] { return httpGet(api, "/provincias", session); });
            calls.push_back(
                [&] { return httpPost(api, "/buscador", R"({"doc":"amor"})", session); });
            calls.push_back([&] { return httpGet(api, "/getstates"); });
            calls.push_back([&] { return httpGet(api, "/getimages"); });
        }
        const auto results = together(calls);
        // A kept-alive connection whose request was cut off serves its next request.
        TestConnection kept(api);
        QVERIFY(kept.send("GET /provincias HTTP/1.1\r\nHost: x\r\nAuthorization: " + token +
                          "\r\n\r\n"));
        QCOMPARE(kept.readReply().status, 503);
        QVERIFY(kept.send("GET /health HTTP/1.1\r\nHost: x\r\n\r\n"));
        QCOMPARE(kept.readReply().status, 200);
        held.releaseAfter(kHeldMs);
        prober.stop();

        for (size_t i = 0; i < results.size(); ++i) {
            const Timed& timed = results[i];
            const QString where = QString("request %1: ").arg(i);
            switch (i % 4) {
                case 0:
                case 1:
                    QVERIFY2(deadlineProblem(timed).isEmpty(),
                             qPrintable(where + deadlineProblem(timed)));
                    break;
                case 2:
                    QVERIFY2(timed.reply.body.find("\"Madrid\"") != std::string::npos,
                             qPrintable(where + QString::fromStdString(timed.reply.body)));
                    QVERIFY2(timed.ms < 1000, qPrintable(where + QString::number(timed.ms)));
                    break;
                case 3:
                    if (timed.reply.status == 200) {
                        QCOMPARE_JSON(timed.reply.json["images"], Json::array({"foto.png"}));
                        QVERIFY2(timed.ms <= kLateMs,
                                 qPrintable(where + QString::number(timed.ms)));
                    } else {
                        QVERIFY2(deadlineProblem(timed).isEmpty(),
                                 qPrintable(where + deadlineProblem(timed)));
                    }
                    break;
            }
        }
        QVERIFY2(prober.probes() >= 20, qPrintable(QString::number(prober.probes())));
        QCOMPARE(prober.failures(), 0);
        QVERIFY2(prober.slowestMs() < 1000, qPrintable(QString::number(prober.slowestMs())));

        // Freed, the same server and its connections serve what was refused.
        QCOMPARE(httpGet(api, "/provincias", session).status, 200);
        const Reply search = httpPost(api, "/buscador", R"({"doc":"amor"})", session);
        QVERIFY2(search.isSuccess(), search.body.c_str());
        QVERIFY(!search.json["resultado"].empty());
    }

    // Logins while the accounts (or only the sessions) are held: 503 with Retry-After at the
    // deadline, no session left behind by any of them, and a login succeeds once they are free.
    void postgresqlLoginsHeldPastTheDeadline_data() {
        QTest::addColumn<QString>("tables");
        QTest::newRow("accounts and sessions") << "accounts, sessions";
        // The account is read and the password checked; storing the session waits.
        QTest::newRow("sessions") << "sessions";
    }

    void postgresqlLoginsHeldPastTheDeadline() {
        QFETCH(QString, tables);
        PgTestDatabase database;
        // Four logins at once from one address: each may hash (two per client by default).
        ServerProcess server({"--database", QString::fromStdString(database.conninfo()),
                              "--request-timeout", QString::number(kDeadlineMs / 1000),
                              "--hashes-per-client", "4"});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        QVERIFY(!registerAndLogIn(api, "ana@example.com", kPassword).empty());
        QCOMPARE(count(database.conninfo(), "SELECT count(*) FROM sessions"), std::int64_t(1));

        std::vector<Timed> results;
        {
            HeldTables held(database.conninfo(), tables.toStdString());
            std::vector<std::function<Reply()>> logins(
                4, [&] { return httpPost(api, "/login", credentials("ana@example.com")); });
            results = together(logins);
            held.releaseAfter(kHeldMs);
        }
        for (const auto& timed : results) {
            const QString problem = deadlineProblem(timed);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        QCOMPARE(count(database.conninfo(), "SELECT count(*) FROM sessions"), std::int64_t(1));
        const Reply login = httpPost(api, "/login", credentials("ana@example.com"));
        QVERIFY2(login.isSuccess(), login.body.c_str());
        QCOMPARE(count(database.conninfo(), "SELECT count(*) FROM sessions"), std::int64_t(2));
    }

    // Another connection holds a write transaction on the SQLite file: writes (a registration,
    // a rename, a login's session) are answered 503 at the deadline and keep nothing, while
    // reads and /health answer at once; once it is let go, the same writes succeed.
    void sqliteWriteTransactionHeldPastTheDeadline() {
        ServerProcess server({"--request-timeout", QString::number(kDeadlineMs / 1000)});
        QVERIFY2(server.start(), qPrintable(server.output()));
        const int api = server.apiPort();
        const std::string token = registerAndLogIn(api, "ana@example.com", kPassword);
        QVERIFY(!token.empty());
        const Headers session = {{"Authorization", token}};
        Headers rename = session;
        rename.emplace("provincia", R"({"co_provincia":"28","nombre":"Madriz"})");

        std::vector<Timed> results;
        {
            HeldWriteLock held(server.dataDir() + "/delivery.sqlite3");
            QVERIFY(held.ok());
            Prober prober({{api, "/health"}, {api, "/getstates"}});
            results = together({
                [&] {
                    return httpPost(api, "/registro",
                                    registrationForm("eva@example.com", kPassword));
                },
                [&] { return httpGet(api, "/provincias", rename); },
                [&] { return httpPost(api, "/login", credentials("ana@example.com")); },
                [&] { return httpGet(api, "/provincias", session); },
                [&] { return httpPost(api, "/buscador", R"({"doc":"amor"})", session); },
            });
            held.releaseAfter(kHeldMs);
            prober.stop();
            QCOMPARE(prober.failures(), 0);
            QVERIFY2(prober.slowestMs() < 1000, qPrintable(QString::number(prober.slowestMs())));
        }
        for (int i = 0; i < 3; ++i) {
            const QString problem = deadlineProblem(results[static_cast<size_t>(i)]);
            QVERIFY2(problem.isEmpty(), qPrintable(QString("write %1: %2").arg(i).arg(problem)));
        }
        for (size_t i = 3; i < results.size(); ++i) {
            QVERIFY2(results[i].reply.isSuccess(), results[i].reply.body.c_str());
            QVERIFY2(results[i].ms < 1000, qPrintable(QString::number(results[i].ms)));
        }

        // Nothing of the refused writes was kept, and each succeeds now.
        QCOMPARE(httpPost(api, "/login", credentials("eva@example.com")).status, 401);
        QVERIFY(httpGet(api, "/getstates").body.find("\"Madriz\"") == std::string::npos);
        QCOMPARE(httpPost(api, "/registro", registrationForm("eva@example.com", kPassword)).status,
                 201);
        QCOMPARE(httpGet(api, "/provincias", rename).status, 200);
        QVERIFY(httpGet(api, "/getstates").body.find("\"Madriz\"") != std::string::npos);
        QVERIFY(httpPost(api, "/login", credentials("ana@example.com")).isSuccess());
    }
};

QTEST_GUILESS_MAIN(StorageDeadlineTest)
#include "test_storage_deadline.moc"

// PostgreSQL's own concerns: several servers starting together on one database, schema versions,
// and a pool that fails fast and heals.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTest>
#include <latch>
#include <sstream>
#include <thread>

#include "seed/fortune_files.h"
#include "seed/seeder.h"
#include "seed/territory_file.h"
#include "storage/postgres/pg_schema.h"
#include "storage/postgres/pg_store.h"
#include "support/pg_test_cluster.h"

using namespace delivery;
using namespace delivery::postgres;

namespace {

// These tests run the store and its connection pool against real databases and check the outcome
// over separate connections, so that a store never vouches for itself. The first ones cover
// opening: concurrent migration and seeding, reopening, and the schema versions and encodings that
// are refused. The rest cover failure: a host that refuses or hangs, a pool with nothing left to
// lend, and connections ended by the server. Small pools make the failure cases repeatable, since
// with one connection the test knows which one it gets.
std::int64_t count(const std::string& conninfo, const char* fixedSql) {
    PgConnection connection(conninfo);
    return connection.exec(fixedSql).integer(0, 0);
}

// A loopback port that accepts TCP connections (the kernel completes the handshake) and never
// says a word: a database host that hangs.
class SilentListener {
public:
    // The address carries port 0, so the kernel picks a free one and getsockname reads it back. If
    // any step fails, port_ stays 0, which the test checks before connecting. Nothing here calls
    // accept: a client is connected from the backlog and then waits for an answer.
    SilentListener() {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            ::listen(socket_, 16) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentListener() { ::close(socket_); }
    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

}  // namespace

class PgStoreTest : public QObject {
    Q_OBJECT

private slots:
    // Four servers open one fresh database at the same moment and seed it with the real data:
    // the schema is migrated once and every row is there exactly once.
    void serversStartingTogetherMigrateAndSeedOnce() {
        PgTestDatabase database;
        const SeedSources sources{
            std::filesystem::path(DELIVERY_SERVER_SEED_DIR) / "es-territorio.json",
            DELIVERY_SERVER_DOCUMENTS_DIR};
        constexpr int kServers = 4;
        // Each thread counts down and then blocks until all four have arrived, so thread start-up
        // times don't spread out the opening of the stores.
        std::latch ready(kServers);
        std::vector<std::ostringstream> logs(kServers);
        // Each thread writes only to its own slot, so no lock is needed. The error is carried back
        // as text because an exception leaving a thread would end the process, and QVERIFY inside
        // the lambda would only return from the lambda.
        std::vector<std::string> failures(kServers);
        std::vector<std::thread> servers;
        for (int i = 0; i < kServers; ++i) {
            servers.emplace_back([&, i] {
                ready.arrive_and_wait();
                try {
                    PgStore store(database.conninfo(), {.maxConnections = 2});
                    seedIfEmpty(store, sources, logs[static_cast<size_t>(i)]);
                } catch (const std::exception& error) {
                    failures[static_cast<size_t>(i)] = error.what();
                }
            });
        }
        // The failures and logs may be read only after every thread has ended.
        for (auto& server : servers) server.join();
        for (const auto& failure : failures) QVERIFY2(failure.empty(), failure.c_str());

        const Territory territory = readTerritoryFile(sources.territoryFile);
        const auto documents = readFortuneFolder(sources.documentsFolder);
        const std::string& conninfo = database.conninfo();
        QCOMPARE(count(conninfo, "SELECT count(*) FROM provinces"),
                 std::int64_t(territory.provinces.size()));
        QCOMPARE(count(conninfo, "SELECT count(*) FROM municipalities"),
                 std::int64_t(territory.municipalities.size()));
        QCOMPARE(count(conninfo, "SELECT count(*) FROM documents"), std::int64_t(documents.size()));
        // The table must hold one row per version: with a latest version of 3, a migration
        // recorded twice would give 4 rows.
        QCOMPARE(count(conninfo, "SELECT count(*) FROM schema_migrations"),
                 std::int64_t(latestSchemaVersion()));

        // Exactly one of them reports each seeding.
        int seededCatalogue = 0;
        int seededDocuments = 0;
        for (const auto& log : logs) {
            // The comparison adds 0 or 1 per log, so the sum is the number of servers that
            // reported this seeding.
            seededCatalogue += log.str().find(" provinces and ") != std::string::npos;
            seededDocuments += log.str().find(" documents from ") != std::string::npos;
        }
        QCOMPARE(seededCatalogue, 1);
        QCOMPARE(seededDocuments, 1);
    }

    void reopeningKeepsTheData() {
        PgTestDatabase database;
        {
            // The inner block destroys the first store before the second opens, so the account can
            // only come from the database.
            PgStore store(database.conninfo(), {});
            store.accounts().createAccount({"a@example.com", "A", "B", "1"}, "h");
        }
        PgStore store(database.conninfo(), {});
        QVERIFY(store.accounts().findAccount("a@example.com"));
        QCOMPARE(count(database.conninfo(), "SELECT count(*) FROM schema_migrations"),
                 std::int64_t(latestSchemaVersion()));
    }

    void newerSchemaIsRefused() {
        PgTestDatabase database;
        { PgStore store(database.conninfo(), {}); }
        // Version 999 has to stay above latestSchemaVersion() for this database to look newer than
        // the build.
        PgConnection(database.conninfo())
            .execScript("INSERT INTO schema_migrations (version) VALUES (999)");
        try {
            PgStore store(database.conninfo(), {});
            QFAIL("a schema from a newer build was accepted");
        } catch (const PgError& error) {
            QVERIFY2(std::string(error.what()).find("newer") != std::string::npos, error.what());
        }
    }

    void databaseNotInUtf8IsRefused() {
        PgTestDatabase database;
        // PostgreSQL accepts an encoding other than the template's only when copying template0,
        // and the C locale goes with any encoding.
        PgConnection(sharedClusterConninfo())
            .execScript(
                "CREATE DATABASE delivery_latin1 TEMPLATE template0 ENCODING 'LATIN1' "
                "LC_COLLATE 'C' LC_CTYPE 'C'");
        try {
            PgStore store(sharedClusterConninfo() + " dbname=delivery_latin1", {});
            QFAIL("a LATIN1 database was accepted");
        } catch (const PgError& error) {
            QVERIFY2(std::string(error.what()).find("UTF8") != std::string::npos, error.what());
        }
        PgConnection(sharedClusterConninfo()).execScript("DROP DATABASE delivery_latin1");
    }

    // Nothing listens: refused at once. Something accepts and stays silent: the connect timeout
    // ends the wait. Either way the caller learns that the database is unavailable.
    void unreachableDatabaseFailsFast_data() {
        QTest::addColumn<bool>("silent");
        QTest::newRow("refused") << false;
        QTest::newRow("silent") << true;
    }

    void unreachableDatabaseFailsFast() {
        QFETCH(bool, silent);
        int port = 0;
        std::unique_ptr<SilentListener> listener;
        if (silent) {
            listener = std::make_unique<SilentListener>();
            port = listener->port();
        } else {
            // The temporary listener is destroyed at the end of this statement. Its port number is
            // kept, but nothing listens there any more, so the connection is refused.
            port = SilentListener().port();  // free again once closed
        }
        QVERIFY(port > 0);
        QElapsedTimer timer;
        timer.start();
        QVERIFY_THROWS_EXCEPTION(
            StoreUnavailable,
            PgStore("host=127.0.0.1 port=" + std::to_string(port) + " dbname=x user=x", {}));
        // One bound serves both rows, so it must leave room for the connect timeout of the silent
        // one.
        QVERIFY2(timer.elapsed() < 8000, qPrintable(QString::number(timer.elapsed())));
    }

    void exhaustedPoolFailsFast() {
        PgTestDatabase database;
        ConnectionPool pool(
            database.conninfo(),
            {.maxConnections = 1, .acquireTimeout = std::chrono::milliseconds(200)});
        {
            // The lease keeps the only connection until the block ends, so the second acquire can
            // do nothing but wait out its 200 ms.
            auto held = pool.acquire();
            QElapsedTimer timer;
            timer.start();
            QVERIFY_THROWS_EXCEPTION(StoreUnavailable, pool.acquire());
            // The lower bound shows that acquire did wait for a connection to come back. It sits
            // below 200 ms to leave some room for timer precision.
            QVERIFY(timer.elapsed() >= 150);
            QVERIFY(timer.elapsed() < 5000);
        }
        // The lease has ended, so the same pool must lend its connection again after the timeout.
        QCOMPARE(pool.acquire()->exec("SELECT 1").integer(0, 0), std::int64_t(1));
    }

    // The server ends a connection (as a restart or an administrator does): an idle one is
    // noticed and replaced before use; one in use fails its statement as unavailable and is
    // dropped. Either way the next call gets a working connection.
    void lostConnectionsAreReplaced() {
        PgTestDatabase database;
        // With a single connection, two calls that see different backend pids prove that the
        // connection was replaced.
        ConnectionPool pool(database.conninfo(), {.maxConnections = 1});
        // The lease is a temporary that ends with the statement, so the connection is idle again
        // once the pid is returned.
        const auto backend = [&] {
            return pool.acquire()->exec("SELECT pg_backend_pid()").integer(0, 0);
        };
        PgConnection admin(sharedClusterConninfo());
        const auto terminate = [&](std::int64_t pid) {
            // The second argument makes PostgreSQL wait up to 5000 ms for the backend to be gone.
            // Without it the next step could still find the old connection alive. The order comes
            // from the admin connection, which is outside the pool and outlives the backends it
            // ends.
            admin.exec("SELECT pg_terminate_backend($1::int4, 5000)", PgParams().integer(pid));
        };

        const std::int64_t first = backend();
        terminate(first);
        const std::int64_t second = backend();
        QVERIFY(second != first);

        {
            auto lease = pool.acquire();
            terminate(second);
            QVERIFY_THROWS_EXCEPTION(StoreUnavailable, lease->exec("SELECT 1"));
        }
        // The broken lease has ended by now, so this acquire must open a new connection rather
        // than get the old one back.
        QVERIFY(backend() != second);
    }
};

QTEST_GUILESS_MAIN(PgStoreTest)
#include "test_pg_store.moc"

// The database goes down under an open store: every call fails fast as unavailable, and once the
// database is back the same store serves again, with everything stored before the outage.
#include <QElapsedTimer>
#include <QTest>

#include "storage/postgres/pg_store.h"
#include "support/pg_test_cluster.h"

using namespace delivery;

// A single test takes one store through three phases whose order matters: write while the cluster
// runs, call while it is stopped, then read and write after it starts again. The store object
// lives through all three, so the last phase shows that it recovers without being rebuilt. The
// cluster is private to the test because stopping it would break any other user.
class PgOutageTest : public QObject {
    Q_OBJECT

private slots:
    void storeRecoversWhenTheDatabaseComesBack() {
        PrivatePgCluster cluster;
        QVERIFY(cluster.ok());
        postgres::PgStore store(cluster.conninfo(), {.maxConnections = 4});
        QVERIFY(store.catalogue().insertCatalogue({{"08", "Barcelona"}}, {}));
        QCOMPARE(store.accounts().createAccount({"antes@example.com", "A", "B", "1"}, "h"),
                 CreateAccountResult::Created);

        QVERIFY(cluster.stop());
        // The calls are wrapped in lambdas so that each one runs, and throws, inside the macro of
        // the loop below.
        const std::vector<std::pair<const char*, std::function<void()>>> calls = {
            {"provinces", [&] { store.catalogue().provinces(); }},
            {"findAccount", [&] { store.accounts().findAccount("antes@example.com"); }},
            {"createAccount",
             [&] {
                 store.accounts().createAccount({"durante@example.com", "A", "B", "1"}, "h");
             }},
            {"searchDocuments", [&] { store.documents().searchDocuments("amor", 100); }},
        };
        for (const auto& [name, call] : calls) {
            QElapsedTimer timer;
            timer.start();
            QVERIFY_THROWS_EXCEPTION(StoreUnavailable, call());
            // The timer is new for each call, so the bound holds for one call and not for their
            // sum.
            QVERIFY2(timer.elapsed() < 5000, name);
        }

        QVERIFY(cluster.start());
        QCOMPARE(store.catalogue().provinces().size(), size_t(1));
        QVERIFY(store.accounts().findAccount("antes@example.com"));
        // The write refused during the outage must not turn up later.
        QVERIFY(!store.accounts().findAccount("durante@example.com"));
        QCOMPARE(store.accounts().createAccount({"despues@example.com", "A", "B", "1"}, "h"),
                 CreateAccountResult::Created);
    }
};

QTEST_GUILESS_MAIN(PgOutageTest)
#include "test_pg_outage.moc"

// Starting the executable with --database: SQLite at a chosen path, or PostgreSQL, where the
// first server seeds the database and a second one on it finds everything in place.
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "support/pg_test_cluster.h"
#include "support/server_process.h"

class ServerDatabaseTest : public QObject {
    Q_OBJECT

private slots:
    void sqliteAtTheGivenPath() {
        QTemporaryDir dir;
        const QString file = dir.filePath("elsewhere.sqlite3");
        ServerProcess server({"--database", "sqlite:" + file});
        QVERIFY2(server.start(), qPrintable(server.output()));
        QVERIFY(QFile::exists(file));
        QVERIFY(!QFile::exists(QDir(server.dataDir()).filePath("delivery.sqlite3")));
        QVERIFY(server.stop());
    }

    void postgresqlSeededOnceForTwoServers() {
        PgTestDatabase database;
        // Trust authentication ignores the password; it must still never be printed.
        const QString url = QString::fromStdString(database.conninfo()) + " password=hunter2";
        ServerProcess first({"--database", url});
        QVERIFY2(first.start(), qPrintable(first.output()));
        QVERIFY2(first.output().contains("using PostgreSQL database "), qPrintable(first.output()));
        QVERIFY2(first.output().contains("seeded 52 provinces"), qPrintable(first.output()));

        ServerProcess second({"--database", url});
        QVERIFY2(second.start(), qPrintable(second.output()));
        QVERIFY2(!second.output().contains("seeded"), qPrintable(second.output()));

        QVERIFY(first.stop());
        QVERIFY(second.stop());
        QVERIFY(!first.output().contains("hunter2"));
        QVERIFY(!second.output().contains("hunter2"));
    }

    void unreachableDatabaseStopsTheStart() {
        QTemporaryDir nowhere;
        ServerProcess server(
            {"--database", "host=" + nowhere.path() + " dbname=delivery password=hunter2"});
        QVERIFY(!server.start());
        QVERIFY2(server.output().contains("cannot connect to the database"),
                 qPrintable(server.output()));
        QVERIFY(!server.output().contains("hunter2"));
    }
};

QTEST_GUILESS_MAIN(ServerDatabaseTest)
#include "test_server_database.moc"

// Choosing the store from --database, and keeping the password out of every message and log.
#include <QTemporaryDir>
#include <QTest>
#include <sstream>

#include "storage/open_store.h"
#include "storage/postgres/pg_store.h"
#include "storage/sqlite/sqlite_store.h"
#include "support/pg_test_cluster.h"

using namespace delivery;

class OpenStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::ostringstream log_;

    std::unique_ptr<Stores> open(const std::string& database) {
        return openStores(database, dir_.filePath("default.sqlite3").toStdString(), 2, log_);
    }

private slots:
    void sqliteByDefaultOrByPath() {
        QVERIFY(dynamic_cast<sqlite::SqliteStore*>(open("").get()));
        QVERIFY(QFile::exists(dir_.filePath("default.sqlite3")));
        QVERIFY(dynamic_cast<sqlite::SqliteStore*>(
            open("sqlite:" + dir_.filePath("other.db").toStdString()).get()));
        QVERIFY(QFile::exists(dir_.filePath("other.db")));
        QVERIFY(log_.str().empty());
    }

    void postgresqlByConnectionString() {
        PgTestDatabase database;
        const auto store = open(database.conninfo() + " password=hunter2-secret");
        QVERIFY(dynamic_cast<postgres::PgStore*>(store.get()));
        QVERIFY2(log_.str().starts_with("using PostgreSQL database "), log_.str().c_str());
        QVERIFY(log_.str().find("dbname=delivery_test_") != std::string::npos);
        QVERIFY(log_.str().find("hunter2") == std::string::npos);
    }

    void passwordsAreNeverShown_data() {
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("shown");
        QTest::newRow("URI") << "postgresql://alice:hunter2@db.example:5433/delivery"
                             << "user=alice dbname=delivery host=db.example port=5433";
        QTest::newRow("key=value") << "host=db.example password='hunter2' dbname=delivery"
                                   << "dbname=delivery host=db.example";
        QTest::newRow("sqlite") << "sqlite:/srv/hunter2.db"
                                << "sqlite:/srv/hunter2.db";
    }

    void passwordsAreNeverShown() {
        QFETCH(QString, database);
        QFETCH(QString, shown);
        QCOMPARE(QString::fromStdString(describeDatabase(database.toStdString())), shown);
    }

    // Refused before anything connects, with a message that does not repeat the value.
    void unusableValuesAreRefused_data() {
        QTest::addColumn<QString>("database");
        QTest::newRow("no scheme") << "hunter2";
        QTest::newRow("other scheme") << "mysql://root:hunter2@localhost/db";
        QTest::newRow("bad URI") << "postgresql://alice:hunter2@[db";
        QTest::newRow("bad pairs") << "host=db password='hunter2";
        QTest::newRow("unknown key") << "hunter2=x";
        QTest::newRow("sqlite without path") << "sqlite:";
    }

    void unusableValuesAreRefused() {
        QFETCH(QString, database);
        try {
            open(database.toStdString());
            QFAIL("accepted");
        } catch (const StoreUnavailable&) {
            QFAIL("tried to connect");
        } catch (const std::runtime_error& error) {
            QVERIFY2(std::string(error.what()).find("hunter2") == std::string::npos, error.what());
        }
        QVERIFY(log_.str().find("hunter2") == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(OpenStoreTest)
#include "test_open_store.moc"

// Two servers on one PostgreSQL database, each keeping the catalogue in memory: a rename through
// one is served by the other within a second (it is announced by the database), the other's
// catalogue replies run no statement at all, and a rename made while the other could not hear
// is served once it hears again (it reads the revision when it reconnects).
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "storage/postgres/pg_connection.h"
#include "support/http_client.h"
#include "support/pg_test_cluster.h"
#include "support/server_process.h"

using Json = nlohmann::ordered_json;
using delivery::postgres::PgConnection;

namespace {

const std::string kPassword = "contraseña segura";

Headers renaming(const std::string& token, const std::string& name) {
    return {{"Authorization", token},
            {"provincia", Json{{"co_provincia", "28"}, {"nombre", name}}.dump()}};
}

bool serves(int api, const std::string& name) {
    return httpGet(api, "/getstates").body.find("\"" + name + "\"") != std::string::npos;
}

// The statements the database logged from `offset` of its log on that read the catalogue.
QStringList catalogueStatements(const std::string& log, qint64 offset) {
    QFile file(QString::fromStdString(log));
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset)) return {"<log unreadable>"};
    static const QRegularExpression statement(
        R"(LOG:  (statement|execute [^:]*): .*\b(provinces|municipalities|catalogue_revision)\b)");
    QStringList found;
    for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
        if (statement.match(line).hasMatch()) found << line;
    }
    return found;
}

qint64 logSize(const std::string& log) { return QFile(QString::fromStdString(log)).size(); }

}  // namespace

class CatalogueAcrossInstancesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<PgTestDatabase> database_;
    std::unique_ptr<ServerProcess> a_;
    std::unique_ptr<ServerProcess> b_;
    std::string token_;

    int a() const { return a_->apiPort(); }
    int b() const { return b_->apiPort(); }

private slots:
    void initTestCase() {
        database_ = std::make_unique<PgTestDatabase>();
        PgConnection admin(sharedClusterConninfo());
        // Every statement run on this database goes to the cluster's log, which the test reads.
        admin.execScript(
            ("ALTER DATABASE \"" + database_->name() + "\" SET log_statement = 'all'").c_str());
        // B connects as a role of its own, which the test can keep from connecting.
        admin.execScript("DROP ROLE IF EXISTS delivery_instance_b");
        admin.execScript("CREATE ROLE delivery_instance_b LOGIN SUPERUSER");
        const QString conninfo = QString::fromStdString(database_->conninfo());
        a_ = std::make_unique<ServerProcess>(QStringList{"--database", conninfo});
        QVERIFY2(a_->start(), qPrintable(a_->output()));
        b_ = std::make_unique<ServerProcess>(
            QStringList{"--database", conninfo + " user=delivery_instance_b"});
        QVERIFY2(b_->start(), qPrintable(b_->output()));
        token_ = registerAndLogIn(a(), "ana@example.com", kPassword);
        QVERIFY(!token_.empty());
        QVERIFY(serves(b(), "Madrid"));
    }

    void cleanupTestCase() {
        if (b_) QVERIFY(b_->stop());
        if (a_) QVERIFY(a_->stop());
        database_.reset();
        PgConnection(sharedClusterConninfo()).execScript("DROP ROLE IF EXISTS delivery_instance_b");
    }

    void aRenameThroughOneIsServedByTheOtherWithinASecond() {
        QCOMPARE(httpGet(a(), "/provincias", renaming(token_, "Madriz")).status, 200);
        QTRY_VERIFY_WITH_TIMEOUT(serves(b(), "Madriz"), 1000);
    }

    // B's catalogue replies come from its memory: while it answers them, nothing reads the
    // catalogue in the database. A request that does read it shows in the same log.
    void theOthersCatalogueRepliesRunNoStatement() {
        const std::string log = sharedClusterLogFile();
        const qint64 before = logSize(log);
        QVERIFY(before > 0);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(serves(b(), "Madriz"));
            const Reply towns = httpPost(b(), "/municipios", R"({"co_provincia":"28"})");
            QVERIFY(towns.json["municipios"].size() > 100);
        }
        const QStringList ran = catalogueStatements(log, before);
        QVERIFY2(ran.isEmpty(), qPrintable(ran.join('\n')));

        const qint64 control = logSize(log);
        QCOMPARE(httpGet(b(), "/provincias", {{"Authorization", token_}}).status, 200);
        QTRY_VERIFY(!catalogueStatements(log, control).isEmpty());
    }

    // B loses its connections and cannot connect again while A renames, so it cannot hear the
    // announcement: it serves what it kept, says the database is out of reach, and serves the
    // rename once it is let back in.
    void aRenameMissedWhileAwayIsServedOnReturn() {
        PgConnection admin(sharedClusterConninfo());
        admin.execScript("ALTER ROLE delivery_instance_b NOLOGIN");
        admin.execScript(
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE usename = 'delivery_instance_b'");
        QTRY_COMPARE(httpGet(b(), "/health").json.value("storage", ""), std::string("unreachable"));

        QCOMPARE(httpGet(a(), "/provincias", renaming(token_, "Madrit")).status, 200);
        QVERIFY(serves(a(), "Madrit"));
        QVERIFY(serves(b(), "Madriz"));

        admin.execScript("ALTER ROLE delivery_instance_b LOGIN");
        QTRY_VERIFY_WITH_TIMEOUT(serves(b(), "Madrit"), 10000);
        QCOMPARE(httpGet(b(), "/health").json.value("storage", ""), std::string("reachable"));
    }
};

QTEST_GUILESS_MAIN(CatalogueAcrossInstancesTest)
#include "test_catalogue_across_instances.moc"

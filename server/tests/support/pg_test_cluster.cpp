/*
 * Provides PostgreSQL databases to tests, on the cluster shared by a test run or on a private one.
 * State passes through small text files in a state folder: the cluster script gets a command and
 * that folder, and the conninfo file there is read back. PgTestDatabase opens a short admin
 * connection to create its database and another to drop it. Setup errors on the shared cluster end
 * the process, while a private cluster reports them through an empty connection string.
 */
#include "support/pg_test_cluster.h"

#include <libpq-fe.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <atomic>
#include <cstdlib>

#include "storage/postgres/pg_connection.h"

namespace {

// A missing file and a blank one both give an empty string, which callers take as no cluster.
// Trimming removes the final newline, so further keywords can be appended.
std::string readConninfo(const QString& stateDir) {
    QFile file(stateDir + "/conninfo");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed().toStdString();
}

}  // namespace

long long pgFirstNumber(const std::string& conninfo, const char* query) {
    PGconn* connection = PQconnectdb(conninfo.c_str());
    long long number = -1;
    if (PQstatus(connection) == CONNECTION_OK) {
        PGresult* result = PQexec(connection, query);
        // No row, several rows, a NULL or a failed query leave the number at -1.
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1 &&
            !PQgetisnull(result, 0, 0)) {
            number = std::atoll(PQgetvalue(result, 0, 0));
        }
        PQclear(result);
    }
    // Needed after a failed connection too, since PQconnectdb still allocates the object.
    PQfinish(connection);
    return number;
}

// Without its database a test cannot run at all; the message says why.
std::string sharedClusterConninfo() {
    const QString stateDir = qEnvironmentVariable("DELIVERY_TEST_PG_STATE");
    if (stateDir.isEmpty()) {
        qFatal(
            "DELIVERY_TEST_PG_STATE is not set: run this test through ctest, which starts the "
            "PostgreSQL cluster");
    }
    std::string conninfo = readConninfo(stateDir);
    if (conninfo.empty()) {
        qFatal("no PostgreSQL cluster is running for this test run (%s/conninfo is missing)",
               qPrintable(stateDir));
    }
    return conninfo;
}

std::string sharedClusterLogFile() {
    sharedClusterConninfo();  // stops the test when there is no cluster
    QFile file(qEnvironmentVariable("DELIVERY_TEST_PG_STATE") + "/cluster");
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll().trimmed().toStdString() + "/server.log";
}

PgTestDatabase::PgTestDatabase() : adminConninfo_(sharedClusterConninfo()) {
    // The process id keeps parallel test programs apart, the counter the databases within one:
    // process 4711 gets delivery_test_4711_0, then delivery_test_4711_1.
    static std::atomic<int> counter{0};
    // Letters, digits and underscores only, so the name needs no quoting beyond the quotes.
    name_ = "delivery_test_" + std::to_string(QCoreApplication::applicationPid()) + "_" +
            std::to_string(counter++);
    try {
        delivery::postgres::PgConnection admin(adminConninfo_);
        // A killed process leaves its database behind, and its process id can come round again.
        admin.execScript(("DROP DATABASE IF EXISTS \"" + name_ + "\"").c_str());
        admin.execScript(("CREATE DATABASE \"" + name_ + "\"").c_str());
    } catch (const std::exception& error) {
        qFatal("cannot create the test database %s: %s", name_.c_str(), error.what());
    }
    // In a key=value string the last value of a keyword counts.
    conninfo_ = adminConninfo_ + " dbname=" + name_;
}

PgTestDatabase::~PgTestDatabase() {
    try {
        delivery::postgres::PgConnection admin(adminConninfo_);
        // FORCE ends sessions still open on the database, which would otherwise make the drop
        // fail.
        admin.execScript(("DROP DATABASE IF EXISTS \"" + name_ + "\" WITH (FORCE)").c_str());
    } catch (const std::exception& error) {
        qWarning("could not drop test database %s: %s", name_.c_str(), error.what());
    }
}

PrivatePgCluster::PrivatePgCluster() {
    const QString shared = qEnvironmentVariable("DELIVERY_TEST_PG_STATE");
    stateDir_ = shared.isEmpty() ? std::make_unique<QTemporaryDir>()
                                 : std::make_unique<QTemporaryDir>(shared + "/../private-XXXXXX");
    // When the script fails, conninfo_ stays empty, and that is what ok() tests.
    if (run("create")) conninfo_ = readConninfo(stateDir_->path());
}

// Runs before the members are destroyed, so the script still finds the state folder.
PrivatePgCluster::~PrivatePgCluster() { run("destroy"); }

bool PrivatePgCluster::stop() { return run("stop"); }

bool PrivatePgCluster::start() { return run("start"); }

bool PrivatePgCluster::run(const char* command) {
    QProcess script;
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start("sh", {QStringLiteral(DELIVERY_PG_TEST_CLUSTER_SCRIPT),
                        QString::fromLatin1(command), stateDir_->path()});
    // The exit code means something only after a normal exit, so both are checked; a script that
    // takes over two minutes counts as failed.
    return script.waitForFinished(120000) && script.exitStatus() == QProcess::NormalExit &&
           script.exitCode() == 0;
}

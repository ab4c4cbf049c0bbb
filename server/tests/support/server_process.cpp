/*
 * Runs the server, or a launcher standing in for it, as a child process and learns about it from
 * what it prints. The constructor settles the data folder and database, and start() passes them
 * on, then polls the output file until the line with the chosen ports appears. Only then are the
 * port getters meaningful, and the storage engine is checked against the environment. stop() and
 * kill() both wait for the process to end, so its files can be examined or reused afterwards.
 */
#include "support/server_process.h"

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <csignal>

#include "support/pg_test_cluster.h"

ServerProcess::ServerProcess(QStringList extraArguments, QString dataDir)
    : extraArguments_(std::move(extraArguments)), dataDir_(std::move(dataDir)) {
    if (dataDir_.isEmpty()) {
        // Only the outer folder is created here; "data" is just a path inside it.
        temporaryDir_ = std::make_unique<QTemporaryDir>();
        dataDir_ = temporaryDir_->filePath("data");
    }
    if (qEnvironmentVariable("DELIVERY_TEST_BACKEND") == "postgresql" &&
        !extraArguments_.contains("--database")) {
        database_ = std::make_unique<PgTestDatabase>();
        extraArguments_ +=
            {"--database", QString::fromStdString(database_->conninfo()), "--images", "postgresql"};
    }
    // Into a file, not a pipe: a server that logs a lot never waits for the test to read.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.setStandardOutputFile(outputFile());
    // A test that crashes must not leave its server running: the kernel stops the child when
    // the test process dies.
    process_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// Stopped before its database is dropped.
ServerProcess::~ServerProcess() { stop(); }

QString ServerProcess::outputFile() const { return outputDir_.filePath("output.log"); }

namespace {

// Subfolders are searched too, and the first hit is enough.
bool holdsSqliteDatabase(const QString& folder) {
    QDirIterator files(folder, {"delivery.sqlite3"}, QDir::Files, QDirIterator::Subdirectories);
    return files.hasNext();
}

}  // namespace

// The test's own database comes first, then a --database argument, then what a launcher printed.
// The last needs a started process, as it is read from the output.
std::string ServerProcess::databaseConninfo() {
    if (database_) return database_->conninfo();
    const qsizetype given = extraArguments_.indexOf("--database");
    // The size check covers --database as the last argument with no value after it.
    if (given >= 0 && given + 1 < extraArguments_.size() &&
        !extraArguments_[given + 1].startsWith("sqlite:")) {
        return extraArguments_[given + 1].toStdString();
    }
    if (!launcher_.isEmpty()) {
        // With the multiline option ^ and $ match at each line, and the capture runs to the line's
        // end, blanks included: "ready database=host=/tmp dbname=x" yields "host=/tmp dbname=x".
        static const QRegularExpression reported(R"(^\S+ database=(.+)$)",
                                                 QRegularExpression::MultilineOption);
        const auto match = reported.match(output());
        if (match.hasMatch()) return match.captured(1).trimmed().toStdString();
    }
    return {};
}

QString ServerProcess::engineInUse() {
    const std::string conninfo = databaseConninfo();
    const bool sqlite = holdsSqliteDatabase(dataDir_);
    if (conninfo.empty()) return sqlite ? "sqlite" : "no database of either engine";
    if (sqlite) return "a PostgreSQL database, and a SQLite one in the data folder";
    // The count also tells failures apart: 0 is an empty table, -1 a query that failed or a
    // database that could not be reached.
    const long long provinces = pgFirstNumber(conninfo, "SELECT count(*) FROM provinces");
    if (provinces > 0) return "postgresql";
    return "a PostgreSQL database without the catalogue (" + QString::number(provinces) + ")";
}

QString ServerProcess::output() {
    QFile file(outputFile());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
}

bool ServerProcess::start() {
    // Port 0 lets the system pick free ports, so parallel tests do not collide; the real numbers
    // are known only from the output.
    QStringList arguments = {"--api-port", "0",          "--image-port", "0",         "--bind",
                             "127.0.0.1",  "--data-dir", dataDir_,       "--threads", "4"};
    arguments += extraArguments_;
    // Truncated: a restart must not find the previous run's ports.
    process_.setStandardOutputFile(outputFile(), QIODevice::Truncate);
    const QString server = QStringLiteral(DELIVERY_SERVER_EXECUTABLE);
    if (launcher_.isEmpty()) {
        process_.start(server, arguments);
    } else {
        process_.start(launcher_, QStringList{server} + arguments);
    }
    if (!process_.waitForStarted(5000)) return false;

    static const QRegularExpression listening(
        R"(listening api=http://127\.0\.0\.1:(\d+) images=http://127\.0\.0\.1:(\d+))");
    // A stand-in may start a database and a proxy first.
    QDeadlineTimer deadline(launcher_.isEmpty() ? 20000 : 60000);
    while (!deadline.hasExpired()) {
        const auto match = listening.match(output());
        if (match.hasMatch()) {
            apiPort_ = match.captured(1).toInt();
            imagePort_ = match.captured(2).toInt();
            static const QRegularExpression metrics(R"(listening .* metrics=http://[^ ]*:(\d+) )");
            const auto metricsMatch = metrics.match(output());
            metricsPort_ = metricsMatch.hasMatch() ? metricsMatch.captured(1).toInt() : 0;
            // A false result here leaves the server running until stop() or the destructor ends
            // it.
            return servesWithTheEngineAsked();
        }
        if (process_.state() == QProcess::NotRunning) return false;
        QThread::msleep(20);
    }
    return false;
}

bool ServerProcess::servesWithTheEngineAsked() {
    const QString asked = qEnvironmentVariable("DELIVERY_TEST_BACKEND");
    if (asked.isEmpty()) return true;
    const QString found = engineInUse();
    // The descriptions engineInUse() gives for mixed or incomplete states equal no engine name, so
    // they fail here and end up in the warning.
    if (found == asked) return true;
    qWarning("DELIVERY_TEST_BACKEND asks for %s, and the server keeps its data in %s",
             qPrintable(asked), qPrintable(found));
    return false;
}

bool ServerProcess::stop() {
    // Nothing running counts as success, so the destructor can call this after a test's own stop()
    // or kill().
    if (process_.state() == QProcess::NotRunning) return true;
    process_.terminate();
    if (!process_.waitForFinished(launcher_.isEmpty() ? 10000 : 30000)) {
        process_.kill();
        process_.waitForFinished(5000);
        // The process is gone by now, but having to force it is not a clean stop.
        return false;
    }
    output();
    // A server that dies of the signal instead of handling it has a crash status, so this is false
    // for it.
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
}

void ServerProcess::kill() {
    process_.kill();
    // Waits for the end, so that a following start() does not meet a process still running.
    process_.waitForFinished(5000);
}

long ServerProcess::peakKib() const {
    QFile status(QString("/proc/%1/status").arg(pid()));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmHWM:     5120 kB", mid(6) drops the label, and the first word of the trimmed rest
        // gives 5120.
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void ServerProcess::resetPeak() const {
    QFile clear(QString("/proc/%1/clear_refs").arg(pid()));
    // The kernel sets the peak back to the current resident size, not to zero, so later readings
    // start from what is in use now.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

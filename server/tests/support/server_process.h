#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

class PgTestDatabase;

// Runs the real delivery-server executable on free loopback ports with a data folder of its
// own, and keeps everything it writes so tests can read the access log.
//
// With DELIVERY_TEST_BACKEND=postgresql in the environment (CTest runs the API suites a second
// time so), a server given no --database of its own keeps its data and its images in a fresh
// database of the test run's PostgreSQL cluster (--database ... --images postgresql), so the same
// tests check both back ends.
class ServerProcess {
public:
    // `dataDir` empty: a fresh temporary folder, removed with this object.
    explicit ServerProcess(QStringList extraArguments = {}, QString dataDir = {});
    ~ServerProcess();

    // Runs `launcher SERVER ARGUMENTS...` in place of the server: a stand-in that prints the
    // server's "listening" line, such as several instances behind nginx.
    void launchThrough(QString launcher) { launcher_ = std::move(launcher); }
    // Starts the server and waits for its "listening" line. False (with output()) on failure.
    // With DELIVERY_TEST_BACKEND set (CTest sets it on both runs of the API suites), it also
    // fails, with a warning, when engineInUse() is not the engine named there.
    bool start();
    // Asks the server to stop (SIGTERM) and waits for it; true when it exited cleanly.
    bool stop();

    int apiPort() const { return apiPort_; }
    int imagePort() const { return imagePort_; }
    // The metrics listener's port (--metrics-port), 0 when the server has none.
    int metricsPort() const { return metricsPort_; }
    QString dataDir() const { return dataDir_; }
    // The connection string of the server's PostgreSQL database: the one it was given, or, for
    // a stand-in, the one the stand-in reports on its "database=" line. Empty for SQLite.
    std::string databaseConninfo();
    // Which engine the running server keeps its data in, judged from what it left behind rather
    // than from what it was told: "postgresql" when its database holds the catalogue it seeds
    // on start and no data folder holds a SQLite database, "sqlite" when one does and it has no
    // PostgreSQL database; otherwise a few words on what was found.
    QString engineInUse();
    // Whether the images are files in the data folder (not in a database).
    bool imagesInFolder() const { return !database_; }
    qint64 pid() const { return process_.processId(); }
    // Kills the server at once (SIGKILL), as a power cut would stop it.
    void kill();
    // The server's peak resident memory so far, in KiB (VmHWM); resetPeak() starts it anew.
    long peakKib() const;
    void resetPeak() const;
    int exitCode() const { return process_.exitCode(); }
    // Standard output and error so far (of the latest start).
    QString output();

private:
    bool servesWithTheEngineAsked();

    QStringList extraArguments_;
    QString launcher_;
    std::unique_ptr<PgTestDatabase> database_;
    std::unique_ptr<QTemporaryDir> temporaryDir_;
    QString dataDir_;
    QProcess process_;
    QString outputFile() const;

    QTemporaryDir outputDir_;
    int apiPort_ = 0;
    int imagePort_ = 0;
    int metricsPort_ = 0;
};

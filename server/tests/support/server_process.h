#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Runs the real delivery-server executable on free loopback ports with a data folder of its
// own, and keeps everything it writes so tests can read the access log.
class ServerProcess {
public:
    // `dataDir` empty: a fresh temporary folder, removed with this object.
    explicit ServerProcess(QStringList extraArguments = {}, QString dataDir = {});
    ~ServerProcess();

    // Starts the server and waits for its "listening" line. False (with output()) on failure.
    bool start();
    // Asks the server to stop (SIGTERM) and waits for it; true when it exited cleanly.
    bool stop();

    int apiPort() const { return apiPort_; }
    int imagePort() const { return imagePort_; }
    QString dataDir() const { return dataDir_; }
    qint64 pid() const { return process_.processId(); }
    // Kills the server at once (SIGKILL), as a power cut would stop it.
    void kill();
    // The server's peak resident memory so far, in KiB (VmHWM); resetPeak() starts it anew.
    long peakKib() const;
    void resetPeak() const;
    int exitCode() const { return process_.exitCode(); }
    // Standard output and error so far.
    QString output();

private:
    QStringList extraArguments_;
    std::unique_ptr<QTemporaryDir> temporaryDir_;
    QString dataDir_;
    QProcess process_;
    QString output_;
    int apiPort_ = 0;
    int imagePort_ = 0;
};

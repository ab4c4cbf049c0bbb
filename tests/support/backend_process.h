#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace delivery::testing {

// The reference back end as a child process on free loopback ports with a fresh data folder,
// for end-to-end tests. Its access log is kept so tests can read what it wrote.
class BackendProcess {
public:
    explicit BackendProcess(QStringList extraArguments = {});
    ~BackendProcess();

    // Starts the server and waits until both ports answer; false (with a message in
    // output()) when it does not come up.
    bool start(int timeoutMs = 30000);

    std::string apiUrl() const { return apiUrl_; }
    std::string imageUrl() const { return imageUrl_; }
    QString dataDir() const { return dir_.path(); }
    // Everything the server wrote so far (start-up lines and the access log).
    QByteArray output();

    // Whether the binary this build names exists.
    static bool available();
    static QString binary();

private:
    QTemporaryDir dir_;
    QProcess process_;
    QStringList extraArguments_;
    QByteArray output_;
    std::string apiUrl_;
    std::string imageUrl_;
};

}  // namespace delivery::testing

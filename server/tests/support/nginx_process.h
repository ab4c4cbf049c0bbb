#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

// nginx as a child of the test, in front of delivery-server instances on loopback, with the
// repository's example configuration (deploy/nginx/delivery.conf) as it stands, except for
// addresses and ports: its two listen ports (8080 for the API, 8081 for the pictures) become free
// loopback ports, and the server lines of each upstream become the instances, the first line
// the first instance and so on. Configuration, pid, logs and temporary files live in a folder of
// its own; nginx runs in the foreground, stops with this object and dies with the test process.
class NginxProcess {
public:
    struct Instance {
        int apiPort = 0;
        int imagePort = 0;
    };

    explicit NginxProcess(std::vector<Instance> instances);
    ~NginxProcess();

    // Starts nginx and waits until both ports accept connections. False (see failure()) when
    // the configuration does not fit the instances or nginx does not come up.
    bool start();
    void stop();

    int apiPort() const { return apiPort_; }
    int imagePort() const { return imagePort_; }
    QString failure() const { return failure_; }

    // The example configuration rewritten for `instances` and the two ports; empty with
    // `problem` set when it does not fit.
    static QString rewrittenConfiguration(const QString& example,
                                          const std::vector<Instance>& instances, int apiPort,
                                          int imagePort, QString& problem);

private:
    std::vector<Instance> instances_;
    QTemporaryDir dir_;
    QProcess process_;
    int apiPort_ = 0;
    int imagePort_ = 0;
    QString failure_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

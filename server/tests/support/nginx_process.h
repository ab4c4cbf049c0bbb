#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <optional>
#include <vector>

// nginx as a child of the test, in front of delivery-server instances on loopback, with the
// repository's example configuration (deploy/nginx/delivery.conf) as it stands, except for
// addresses, ports and certificates: its listen ports (8080 and 8081 for plain HTTP, 443 and 8443
// for TLS) become free loopback ports, the server lines of each upstream become the instances,
// the first line the first instance and so on, and the TLS servers get the test's certificate.
// Without one the TLS servers are left out. Configuration, pid, logs and temporary files live in
// a folder of its own; nginx runs in the foreground, stops with this object and dies with the
// test process. Its access log has one line per request: the client's address, nginx's
// connection number, the TLS version ("-" for plain HTTP), "r" when the TLS session was resumed
// ("." otherwise, "-" for plain HTTP), the request line, the status and the request id
// ($request_id, which the example passes on as X-Request-ID).
class NginxProcess {
public:
    struct Instance {
        int apiPort = 0;
        int imagePort = 0;
    };
    // What the TLS servers of the example use in place of its files: the certificate (with its
    // chain) and key, and other values for some of their ssl_* directives (by name), such as
    // older protocols for tests of what a client refuses.
    struct Tls {
        QString certificate;
        QString key;
        std::map<QString, QString> directives;
    };
    struct Ports {
        int api = 0;
        int image = 0;
        int tlsApi = 0;    // 0 without TLS
        int tlsImage = 0;  // 0 without TLS
    };

    explicit NginxProcess(std::vector<Instance> instances, std::optional<Tls> tls = {});
    ~NginxProcess();

    // Starts nginx and waits until its ports accept connections. False (see failure()) when
    // the configuration does not fit the instances or nginx does not come up.
    bool start();
    void stop();

    int apiPort() const { return ports_.api; }
    int imagePort() const { return ports_.image; }
    int tlsApiPort() const { return ports_.tlsApi; }
    int tlsImagePort() const { return ports_.tlsImage; }
    QString accessLogPath() const { return dir_.path() + "/access.log"; }
    QString failure() const { return failure_; }

    // The example configuration (from the folder `exampleDir`) rewritten for `instances`,
    // `ports` and `tls`; empty with `problem` set when it does not fit.
    static QString rewrittenConfiguration(const QString& example, const QString& exampleDir,
                                          const std::vector<Instance>& instances,
                                          const Ports& ports, const std::optional<Tls>& tls,
                                          QString& problem);

private:
    std::vector<Instance> instances_;
    std::optional<Tls> tls_;
    QTemporaryDir dir_;
    QProcess process_;
    Ports ports_;
    QString failure_;
};

// A TCP port on 127.0.0.1 that nothing listens on right now.
int freeLoopbackPort();

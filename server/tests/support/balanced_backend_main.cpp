// delivery-balanced-backend: the several-instance setup (BalancedDeployment: a PostgreSQL
// cluster of its own, two delivery-server instances sharing its database, nginx in front with
// the repository's example configuration) in place of one delivery-server, for the client's
// end-to-end tests.
//
//   delivery-balanced-backend SERVER [SERVER OPTIONS...]
//
// SERVER is the server program the caller would have run; the instances run the one this build
// made. Of the options, --data-dir DIR holds the instances' data folders, --api-port and
// --image-port are left to nginx's free ports, and the others go to every instance. Once all is
// up it prints the server's own "listening" line with nginx's ports, a "database=" line with the
// instances' connection string, then whatever the instances write; SIGTERM or SIGINT, or the
// death of the process that started it, stops everything.
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <iostream>

#include "support/balanced_deployment.h"

namespace {

// Writes what each instance added to its output since the last call.
class OutputForwarder {
public:
    explicit OutputForwarder(BalancedDeployment& deployment)
        : deployment_(deployment), written_(static_cast<size_t>(deployment.instanceCount()), 0) {}

    void forward() {
        for (int i = 0; i < deployment_.instanceCount(); ++i) {
            const QByteArray output = deployment_.instance(i).output().toUtf8();
            auto& written = written_[static_cast<size_t>(i)];
            if (output.size() > written) {
                std::cout.write(output.constData() + written, output.size() - written);
                written = output.size();
            }
        }
        std::cout.flush();
    }

private:
    BalancedDeployment& deployment_;
    std::vector<qsizetype> written_;
};

}  // namespace

int main(int argc, char** argv) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1) return 1;  // the caller died before the line above

    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) return 1;

    QCoreApplication app(argc, argv);
    BalancedDeployment::Settings settings;
    const QStringList arguments = app.arguments().mid(2);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--data-dir" && hasValue) {
            settings.dataRoot = arguments[++i];
        } else if ((option == "--api-port" || option == "--image-port") && hasValue) {
            ++i;
        } else {
            settings.serverArguments << option;
        }
    }

    BalancedDeployment deployment(settings);
    if (!deployment.start()) {
        std::cerr << "delivery-balanced-backend: " << deployment.failure().toStdString()
                  << std::endl;
        return 1;
    }
    // First, so that it is the line a caller finds, before the instances' own.
    std::cout << "delivery-server listening api=http://127.0.0.1:" << deployment.nginx().apiPort()
              << " images=http://127.0.0.1:" << deployment.nginx().imagePort()
              << " data=" << settings.dataRoot.toStdString() << std::endl;
    // Where the instances keep their data, so that a caller can look for itself.
    std::cout << "delivery-balanced-backend database=" << deployment.cluster().conninfo()
              << std::endl;
    OutputForwarder forwarder(deployment);

    QTimer forwarding;
    QObject::connect(&forwarding, &QTimer::timeout, [&] { forwarder.forward(); });
    forwarding.start(100);
    QSocketNotifier stop(signalFd, QSocketNotifier::Read);
    QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    app.exec();

    deployment.stop();
    forwarder.forward();
    ::close(signalFd);
    return 0;
}

// delivery-server: the API server and the image file server of the delivery client.
#include <sys/stat.h>

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "app/data_location.h"
#include "app/options.h"
#include "app/server_app.h"

namespace {

std::string urlOf(const std::string& host, int port) {
    const bool ipv6 = host.find(':') != std::string::npos;
    return "http://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

int main(int argc, char** argv) {
    delivery::ServerOptions defaults;
    defaults.dataDir = delivery::defaultDataDir();
    defaults.seedDir =
        delivery::locateSeedDir(delivery::runningExecutable(), DELIVERY_SERVER_INSTALLED_DATA_DIR,
                                DELIVERY_SERVER_SEED_DIR);
    defaults.documentsDir = DELIVERY_SERVER_DOCUMENTS_DIR;
    const auto parsed =
        delivery::parseOptions(std::vector<std::string>(argv + 1, argv + argc), defaults);
    if (!parsed.options) {
        (parsed.exitCode == 0 ? std::cout : std::cerr) << parsed.message;
        return parsed.exitCode;
    }
    const auto& options = *parsed.options;
    delivery::setLogFormat(options.logFormat);

    // Blocked before any thread starts, so every thread inherits the mask and the signals wait
    // for sigwait below instead of killing the process mid-write.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // Whatever the server creates (database, journal, images) is its owner's only.
    ::umask(0077);

    try {
        delivery::ServerApp app(options, std::cout, std::cerr);
        const auto ports = app.start();
        // One write, so that an access log line cannot land in the middle of it.
        const std::string listening =
            "delivery-server listening api=" + urlOf(options.bindAddress, ports.api) +
            " images=" + urlOf(options.bindAddress, ports.images) +
            (ports.metrics ? " metrics=" + urlOf(options.metricsBind, ports.metrics) : "") +
            " data=" + options.dataDir.string() + "\n";
        std::cout << listening << std::flush;

        int signal = 0;
        sigwait(&stopSignals, &signal);
        // Requests under way still write their access log lines: one write each, so that
        // neither lands in the middle of the other.
        std::cout << std::string("delivery-server stopping\n") << std::flush;
        app.stop();
        std::cout << std::string("delivery-server stopped\n") << std::flush;
    } catch (const std::exception& error) {
        std::cerr << "delivery-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

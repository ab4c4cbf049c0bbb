// Times calls made one after the other through one HTTP client, as the application makes them:
// each a GET on a new connection. Usage: bench-tls-calls <URL> <calls> [CA file]
// Prints the first call's time and the median, 90th percentile and mean of the others, and the
// processor time this process spent per call on the others (user and system), in microseconds,
// as one line of key=value pairs. On a loaded machine the processor time moves much less than
// the wall-clock time, which also counts the waits for a core.

#include <sys/resource.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <exception>
#include <numeric>
#include <vector>

#include "providers/http/curl_http_client.h"

using namespace delivery;

namespace {

// One call on a plain event loop, as in the application (a test wait would sleep between its
// turns), timed from sending to the whole reply.
double timedCall(http::HttpClient& http, const http::HttpRequest& request) {
    QEventLoop loop;
    bool finished = false;
    int status = 0;
    std::exception_ptr failure;
    QElapsedTimer clock;
    clock.start();
    auto call = [&]() -> QCoro::Task<> {
        try {
            status = (co_await http.send(request)).status;
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    QCoro::Task<> running = call();
    if (!finished) loop.exec();
    const double micros = static_cast<double>(clock.nsecsElapsed()) / 1000.0;
    if (failure) std::rethrow_exception(failure);
    if (status != 200) throw std::runtime_error("HTTP status " + std::to_string(status));
    return micros;
}

double processorMicros() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto micros = [](const timeval& t) { return t.tv_sec * 1e6 + static_cast<double>(t.tv_usec); };
    return micros(usage.ru_utime) + micros(usage.ru_stime);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <URL> <calls> [CA file]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    http::CurlHttpClient http(http::TransferLimits{},
                              http::TlsSettings{argc > 3 ? argv[3] : std::string()});
    http::HttpRequest request;
    request.url = argv[1];
    const int calls = std::max(2, std::atoi(argv[2]));
    try {
        const double first = timedCall(http, request);
        std::vector<double> later;
        const double processorBefore = processorMicros();
        for (int i = 1; i < calls; ++i) later.push_back(timedCall(http, request));
        const double processorPerCall = (processorMicros() - processorBefore) / later.size();
        std::sort(later.begin(), later.end());
        const double mean = std::accumulate(later.begin(), later.end(), 0.0) / later.size();
        std::printf("first_us=%.0f median_us=%.0f p90_us=%.0f mean_us=%.0f cpu_us=%.0f calls=%d\n",
                    first, later[later.size() / 2], later[later.size() * 9 / 10], mean,
                    processorPerCall, calls);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

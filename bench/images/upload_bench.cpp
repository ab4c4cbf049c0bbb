// Uploads one file through the client's upload request and reports the resident memory before
// it and the peak during it, with the time taken.
// Usage: bench-images-upload <file> <base URL> [CA file for https://]
// Prints one line of key=value pairs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <exception>

#include "process_memory.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/multipart_upload.h"
#include "providers/images_provider.h"
#include "test_support.h"

using namespace delivery;

namespace {}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <file> <base URL> [CA file]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    http::CurlHttpClient http(http::TransferLimits{},
                              http::TlsSettings{argc > 3 ? argv[3] : std::string()});
    const service::ServiceEnv env{&http, nullptr, argv[2], argv[2]};
    const QString path = QString::fromLocal8Bit(argv[1]);
    const long before = bench::residentKb();
    QElapsedTimer clock;
    clock.start();
    // A plain event loop, as in the app: a test wait would sleep between its turns and cap the
    // rate at one buffer per turn.
    QEventLoop loop;
    int status = 0;
    bool finished = false;
    std::exception_ptr failure;
    auto upload = [&]() -> QCoro::Task<> {
        try {
            status = co_await uploadFile(env, path);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
        loop.quit();
    };
    QCoro::Task<> running = upload();
    if (!finished) loop.exec();
    if (failure) std::rethrow_exception(failure);
    const double seconds = clock.elapsed() / 1000.0;
    const double mib = QFileInfo(path).size() / (1024.0 * 1024.0);
    std::printf("status=%d seconds=%.3f mib_per_s=%.1f rss_before_kb=%ld peak_kb=%ld\n", status,
                seconds, mib / seconds, before, bench::peakResidentKb());
    return status == 200 ? 0 : 1;
}

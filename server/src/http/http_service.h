#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "http/access_log.h"
#include "http/http_limits.h"
#include "http/router.h"

namespace delivery {

// The HTTP server of the back end: one event loop run by a few threads, any number of
// listeners on it, one coroutine per connection. No thread is ever held by a connection that
// waits for its client. Boost.Beast and Boost.Asio stay inside this class's own files.
class HttpService {
public:
    HttpService(std::size_t threads, HttpLimits limits, std::vector<std::string> trustedProxies,
                AccessLog& accessLog);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds a listener (port 0 picks a free one) and returns its port; throws
    // std::runtime_error when the address cannot be bound. `name` goes into the access log.
    // The router must outlive the service.
    int listen(const std::string& name, const std::string& host, int port, const Router& router);
    // Starts the threads; listeners accept from here on.
    void start();
    // Stops accepting, closes idle connections, lets requests under way finish for up to
    // `grace`, then closes whatever is left and joins the threads. Idempotent.
    void stop(std::chrono::milliseconds grace);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace delivery

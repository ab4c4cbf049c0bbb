#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/access_log.h"
#include "http/http_limits.h"
#include "http/http_observer.h"
#include "http/router.h"

namespace delivery {

// The HTTP server of the back end: one event loop run by a few threads, any number of
// listeners on it, one coroutine per connection. No thread is ever held by a connection that
// waits for its client. Boost.Beast and Boost.Asio stay inside this class's own files.
class HttpService {
public:
    // `observer` (may be null) hears of every request of the observed listeners.
    HttpService(std::size_t threads, HttpLimits limits, std::vector<std::string> trustedProxies,
                AccessLog& accessLog, HttpObserver* observer = nullptr);
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    // Binds a listener (port 0 picks a free one) and returns its port; throws
    // std::runtime_error when the address cannot be bound. `name` goes into the access log.
    // The router must outlive the service. An unobserved listener's requests are neither in the
    // access log nor told to the observer, nor counted in activity() (the metrics' listener).
    int listen(const std::string& name, const std::string& host, int port, const Router& router,
               bool observed = true);
    // Starts the threads; listeners accept from here on.
    void start();
    // Stops accepting, closes idle connections, lets requests under way finish for up to
    // `grace`, then closes whatever is left and joins the threads. Idempotent.
    void stop(std::chrono::milliseconds grace);

    // What the service is doing and has refused so far, cheap to read at any time.
    struct Activity {
        std::size_t openConnections = 0;  // all listeners
        std::size_t requestsInFlight = 0;
        std::uint64_t refusedAtLimit = 0;  // connections closed at once: --max-connections
        std::uint64_t idleTimeouts = 0;    // closed after --idle-timeout without a request
        std::uint64_t headTimeouts = 0;    // a head not complete within --head-timeout
        std::uint64_t bodyTimeouts = 0;    // a body slower than --body-grace/--body-min-rate
    };
    Activity activity() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace delivery

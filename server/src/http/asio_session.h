// Private to the HTTP service's own files: the only header of the back end that includes Boost.
#pragma once

// Asio 1.74's awaitable.hpp calls std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/access_log.h"
#include "http/http_limits.h"
#include "http/http_observer.h"
#include "http/router.h"

namespace delivery::asio_http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// One open connection as the service sees it, so that shutdown can close the idle ones.
struct Connection {
    explicit Connection(tcp::socket socket) : stream(std::move(socket)) {}
    beast::tcp_stream stream;
    bool idle = true;  // touched on the connection's strand only
};

// What the listeners and their connections share.
struct ServiceState {
    HttpLimits limits;
    std::vector<std::string> trustedProxies;
    AccessLog& accessLog;
    HttpObserver* observer;  // may be null
    std::atomic<bool> stopping{false};

    ServiceState(int threads, HttpLimits l, std::vector<std::string> proxies, AccessLog& log,
                 HttpObserver* watcher)
        : limits(l),
          trustedProxies(std::move(proxies)),
          accessLog(log),
          observer(watcher),
          io(threads) {}

    // What HttpService::activity() reports; relaxed counts, read by the metrics.
    std::atomic<std::size_t> requestsInFlight{0};
    std::atomic<std::uint64_t> refusedAtLimit{0};
    std::atomic<std::uint64_t> idleTimeouts{0};
    std::atomic<std::uint64_t> headTimeouts{0};
    std::atomic<std::uint64_t> bodyTimeouts{0};

    // Open connections, by an id of their own.
    std::mutex mutex;
    std::condition_variable allClosed;
    std::unordered_map<std::uint64_t, std::weak_ptr<Connection>> connections;
    std::uint64_t nextId = 0;
    std::atomic<std::size_t> openCount{0};

    std::uint64_t add(const std::shared_ptr<Connection>& connection);
    void remove(std::uint64_t id);
    // Closes, on their own strands, the connections waiting for a next request.
    void closeIdleConnections();
    void closeAllConnections();

    // Last, so that it goes first: the coroutines it still holds use the members above as
    // they are destroyed.
    asio::io_context io;
};

// Serves one connection until it closes. An unobserved listener (the metrics' own) writes no
// access log line and tells the observer nothing.
asio::awaitable<void> serveConnection(ServiceState& state, const std::string& listenerName,
                                      bool observed, const Router& router, tcp::socket socket);

}  // namespace delivery::asio_http

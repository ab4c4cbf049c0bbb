/*
 * Runs the HTTP listeners on one Asio event loop shared by several threads. listen() binds the
 * sockets, and start() then spawns an accept loop for each listener known by that time, so
 * listeners have to be added first. Each accepted socket is served by a coroutine on a strand of
 * its own. The connections are tracked in ServiceState, whose count and condition variable let
 * stop() wait for them to end before it stops the loop and joins the threads.
 */
#include "http/http_service.h"

#include "http/asio_session.h"

#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <iostream>
#include <stdexcept>
#include <thread>

#include "util/exception_text.h"
#include "util/thread_name.h"

namespace delivery {

namespace asio_http {

// The map holds weak pointers, so being listed does not keep a connection alive. Each add() needs
// exactly one remove() with the returned id, as openCount follows the calls and not the map's
// size.
std::uint64_t ServiceState::add(const std::shared_ptr<Connection>& connection) {
    std::lock_guard lock(mutex);
    const std::uint64_t id = nextId++;
    connections.emplace(id, connection);
    ++openCount;
    return id;
}

void ServiceState::remove(std::uint64_t id) {
    std::lock_guard lock(mutex);
    connections.erase(id);
    // Notified under the mutex that stop() waits with, so the drop to zero cannot slip between its
    // test and its sleep.
    if (--openCount == 0) allClosed.notify_all();
}

namespace {

void closeEach(ServiceState& state, bool idleOnly) {
    std::lock_guard lock(state.mutex);
    for (auto& [id, weak] : state.connections) {
        auto connection = weak.lock();
        if (!connection) continue;
        auto executor = connection->stream.get_executor();
        // Closing is posted to the connection's own executor, since its socket may be in use on
        // another thread. The captured shared_ptr keeps the connection alive until then, and
        // `idle` is read only when the task runs, so a connection that has taken up a request
        // meanwhile is spared.
        asio::post(executor, [connection, idleOnly] {
            if (idleOnly && !connection->idle) return;
            beast::error_code ignored;
            connection->stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
            connection->stream.close();
        });
    }
}

}  // namespace

void ServiceState::closeIdleConnections() { closeEach(*this, true); }
void ServiceState::closeAllConnections() { closeEach(*this, false); }

}  // namespace asio_http

using namespace asio_http;

namespace {

constexpr int kSendBufferBytes = 256 * 1024;

// The accept loop keeps a reference to its listener, so the object must not move; Impl therefore
// holds listeners by unique_ptr.
struct Listener {
    Listener(asio::io_context& io, std::string n, const Router& r, bool watched)
        : name(std::move(n)), router(r), observed(watched), acceptor(io), retryTimer(io) {}
    std::string name;
    const Router& router;
    bool observed;
    tcp::acceptor acceptor;
    asio::steady_timer retryTimer;
};

asio::awaitable<void> acceptLoop(ServiceState& state, Listener& listener) {
    for (;;) {
        beast::error_code ec;
        // A strand for each connection keeps its handlers from overlapping, though several threads
        // run the loop, while separate connections still proceed in parallel.
        asio::any_io_executor strand = asio::make_strand(state.io);
        tcp::socket socket = co_await listener.acceptor.async_accept(
            strand, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) {
            // This is how the loop ends: stop() closes the acceptor, which aborts the pending
            // accept.
            if (ec == asio::error::operation_aborted || !listener.acceptor.is_open()) co_return;
            // Out of descriptors, most likely: wait a moment instead of spinning.
            listener.retryTimer.expires_after(std::chrono::milliseconds(100));
            // The outcome of the wait is not examined. If stop() cancelled it, the acceptor is
            // closed already, so the next accept fails and the loop returns.
            co_await listener.retryTimer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
            continue;
        }
        // With a limit of 10,000, a socket accepted at a count of 9,999 is served and one accepted
        // at 10,000 is closed without a reply. Sockets turned away because of stopping are not
        // counted as refusals.
        if (state.stopping || state.openCount >= state.limits.maxConnections) {
            if (!state.stopping) state.refusedAtLimit.fetch_add(1, std::memory_order_relaxed);
            socket.close(ec);
            continue;
        }
        // Sends small writes without waiting for earlier ones to be acknowledged. The result in ec
        // is not read: a socket without these options still works.
        socket.set_option(tcp::no_delay(true), ec);
        // A fixed send buffer (the kernel doubles it) takes a whole catalogue reply in one
        // write; left to autotuning it starts at 16 KiB, and at a few hundred connections the
        // many partial writes cost /getstates two thirds of its rate. It is also a bound: a
        // client that does not read pins at most this much kernel memory (autotuning: 4 MiB).
        socket.set_option(asio::socket_base::send_buffer_size(kSendBufferBytes), ec);
        asio::co_spawn(strand,
                       serveConnection(state, listener.name, listener.observed, listener.router,
                                       std::move(socket)),
                       [](std::exception_ptr error) {
                           // An exception that leaves the coroutine arrives here as a pointer; it
                           // ends that one connection, and accepting goes on.
                           if (error) {
                               std::cerr << "connection failed: " << exceptionText(error)
                                         << std::endl;
                           }
                       });
    }
}

}  // namespace

// The order of members matters. threadCount comes before state, which is built from it, and
// listeners come after state, so that their acceptors and timers are destroyed before the
// io_context they use.
struct HttpService::Impl {
    Impl(std::size_t threads, HttpLimits limits, std::vector<std::string> proxies, AccessLog& log,
         HttpObserver* observer)
        : threadCount(threads == 0 ? 1 : threads),
          state(static_cast<int>(threadCount), limits, std::move(proxies), log, observer) {}

    std::size_t threadCount;
    ServiceState state;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::vector<std::thread> threads;
    bool stopped = false;
};

HttpService::HttpService(std::size_t threads, HttpLimits limits,
                         std::vector<std::string> trustedProxies, AccessLog& accessLog,
                         HttpObserver* observer)
    : impl_(std::make_unique<Impl>(threads, limits, std::move(trustedProxies), accessLog,
                                   observer)) {}

HttpService::~HttpService() { stop(std::chrono::milliseconds(0)); }

int HttpService::listen(const std::string& name, const std::string& host, int port,
                        const Router& router, bool observed) {
    beast::error_code ec;
    const auto address = asio::ip::make_address(host, ec);
    if (ec) throw std::runtime_error("not an IP address: " + host);
    auto listener = std::make_unique<Listener>(impl_->state.io, name, router, observed);
    // The cast keeps the low 16 bits only, so the caller must pass a port from 0 to 65535.
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& acceptor = listener->acceptor;
    acceptor.open(endpoint.protocol(), ec);
    // SO_REUSEADDR only (never SO_REUSEPORT, which would let a second server share the port):
    // a restart binds at once while old connections linger in TIME_WAIT.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    // Each step runs only if those before it succeeded, so ec still holds the first failure when
    // the message is built.
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        throw std::runtime_error("cannot listen on " + host + " port " + std::to_string(port) +
                                 " (" + name + "): " + ec.message());
    }
    // Read back from the socket, because for port 0 the system has chosen the number.
    const int bound = acceptor.local_endpoint().port();
    impl_->listeners.push_back(std::move(listener));
    return bound;
}

HttpService::Activity HttpService::activity() const {
    const auto& state = impl_->state;
    constexpr auto relaxed = std::memory_order_relaxed;
    Activity activity;
    // The counters are read one after another without the mutex, so together they need not
    // describe a single instant.
    activity.openConnections = state.openCount.load(relaxed);
    activity.requestsInFlight = state.requestsInFlight.load(relaxed);
    activity.refusedAtLimit = state.refusedAtLimit.load(relaxed);
    activity.idleTimeouts = state.idleTimeouts.load(relaxed);
    activity.headTimeouts = state.headTimeouts.load(relaxed);
    activity.bodyTimeouts = state.bodyTimeouts.load(relaxed);
    return activity;
}

void HttpService::start() {
    for (auto& listener : impl_->listeners) {
        // Queued before the threads start, since run() returns once it has no work left.
        asio::co_spawn(impl_->state.io, acceptLoop(impl_->state, *listener), asio::detached);
    }
    for (std::size_t i = 0; i < impl_->threadCount; ++i) {
        impl_->threads.emplace_back([this] {
            nameThisThread("event-loop");
            for (;;) {
                try {
                    // An exception thrown by a handler comes out of run(), which may simply be
                    // called again; a normal return means the loop was stopped or ran out of work,
                    // and ends the thread.
                    impl_->state.io.run();
                    return;
                } catch (...) {
                    std::cerr << "event loop: " << exceptionText(std::current_exception())
                              << std::endl;
                }
            }
        });
    }
}

void HttpService::stop(std::chrono::milliseconds grace) {
    // A plain flag, so calls must not overlap. Nor may stop() be called from an event-loop thread,
    // as it joins them all.
    if (impl_->stopped) return;
    impl_->stopped = true;
    auto& state = impl_->state;
    state.stopping = true;
    // Without threads nothing would run the posted tasks, and the waits below would be pointless.
    if (!impl_->threads.empty()) {
        asio::post(state.io, [this] {
            for (auto& listener : impl_->listeners) {
                beast::error_code ignored;
                listener->acceptor.close(ignored);
                listener->retryTimer.cancel();
            }
        });
        state.closeIdleConnections();
        {
            std::unique_lock lock(state.mutex);
            // The wait releases the mutex, which remove() needs in order to count down. A grace of
            // 0, as the destructor passes, goes on to closing everything at once.
            state.allClosed.wait_for(lock, grace, [&] { return state.openCount == 0; });
        }
        state.closeAllConnections();
        {
            // Closed sockets end their coroutines on the next turn of the loop.
            std::unique_lock lock(state.mutex);
            // Bounded as well, so a coroutine that does not end cannot hold up the shutdown: with
            // a grace of 5 s the two waits take about 6 s at most.
            state.allClosed.wait_for(lock, std::chrono::seconds(1),
                                     [&] { return state.openCount == 0; });
        }
    }
    // Makes run() return even if coroutines are still pending; otherwise the joins could block.
    state.io.stop();
    for (auto& thread : impl_->threads) {
        if (thread.joinable()) thread.join();
    }
}

}  // namespace delivery

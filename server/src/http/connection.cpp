// One connection of the HTTP service: reads requests with Beast under the limits of HttpLimits,
// hands each to an Exchange, and writes the replies.
#include "http/asio_session.h"

#include <boost/asio/async_result.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>

#include <sys/sendfile.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>

#include "http/client_address.h"
#include "http/exchange.h"
#include "http/failure_reply.h"
#include "http/request_id.h"

namespace delivery::asio_http {

namespace http = beast::http;

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kChunkBytes = 64 * 1024;
constexpr std::size_t kMaxLingerBytes = 64 * 1024 * 1024;

std::string text(beast::string_view view) { return std::string(view.data(), view.size()); }

// "Date" in the form HTTP wants, rebuilt once a second per thread.
const std::string& httpDate() {
    thread_local std::time_t cachedSecond = 0;
    thread_local std::string cached;
    const std::time_t now = std::time(nullptr);
    if (now != cachedSecond) {
        std::tm parts{};
        gmtime_r(&now, &parts);
        char text[64];
        std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
        cached = text;
        cachedSecond = now;
    }
    return cached;
}

// Our own header values never hold line breaks; this keeps it so whatever a route sets.
void appendField(std::string& head, std::string_view name, std::string_view value) {
    head += name;
    head += ": ";
    for (const char c : value) head += (c == '\r' || c == '\n') ? ' ' : c;
    head += "\r\n";
}

std::string replyHead(const Response& response, bool close, std::string_view requestId) {
    const auto status = static_cast<unsigned>(response.status);
    std::string head = "HTTP/1.1 " + std::to_string(status) + ' ';
    head += text(http::obsolete_reason(http::int_to_status(status)));
    head += "\r\n";
    appendField(head, "Date", httpDate());
    appendField(head, "X-Request-ID", requestId);
    for (const auto& [name, value] : response.headers) appendField(head, name, value);
    if (!response.headers.has("X-Content-Type-Options")) {
        appendField(head, "X-Content-Type-Options", "nosniff");
    }
    if (response.status != 304 && response.status != 204) {
        appendField(head, "Content-Length", std::to_string(response.bodyLength()));
    }
    if (close) appendField(head, "Connection", "close");
    head += "\r\n";
    return head;
}

// What a route, a body sink or a byte source hands back: at once (most do) or later from
// another thread (a work pool, the storage queue). Whichever comes first, the value or the
// coroutine's wait, the other finds it.
template <typename Value>
struct Pending {
    std::mutex mutex;
    std::optional<Value> value;
    std::function<void(Value)> waiter;

    void deliver(Value given) {
        std::unique_lock lock(mutex);
        if (!waiter) {
            value = std::move(given);
            return;
        }
        auto wake = std::move(waiter);
        lock.unlock();
        wake(std::move(given));
    }

    // The value when it came at once.
    std::optional<Value> takeReady() {
        std::lock_guard lock(mutex);
        return std::exchange(value, std::nullopt);
    }
};

// Waits for a value that was not given at once, resuming on the connection's own executor.
template <typename Value, typename Token>
auto asyncPending(std::shared_ptr<Pending<Value>> pending, Token&& token) {
    return asio::async_initiate<Token, void(Value)>(
        [pending](auto handler) {
            auto executor = asio::get_associated_executor(handler);
            auto shared = std::make_shared<decltype(handler)>(std::move(handler));
            // Keeps the loop running while only another thread holds the request.
            auto work = std::make_shared<asio::executor_work_guard<decltype(executor)>>(executor);
            auto wake = [shared, executor, work](Value value) {
                asio::post(executor, [shared, work, value = std::move(value)]() mutable {
                    std::move (*shared)(std::move(value));
                });
            };
            std::unique_lock lock(pending->mutex);
            if (pending->value) {
                Value ready = std::move(*pending->value);
                pending->value.reset();
                lock.unlock();
                wake(std::move(ready));
                return;
            }
            pending->waiter = std::move(wake);
        },
        token);
}

// A piece of a byte source, or the failure that ended it.
struct SourcePiece {
    std::string bytes;
    std::exception_ptr error;
};

class Session {
public:
    Session(ServiceState& state, const std::string& listenerName, bool observed,
            const Router& router, std::shared_ptr<Connection> connection)
        : state_(state),
          limits_(state.limits),
          listenerName_(listenerName),
          observed_(observed),
          router_(router),
          connection_(std::move(connection)),
          stream_(connection_->stream) {
        beast::error_code ec;
        const auto endpoint = stream_.socket().remote_endpoint(ec);
        if (!ec) peer_ = endpoint.address().to_string();
    }

    asio::awaitable<void> run() {
        // GCC 12 miscompiles a co_await inside a loop condition: the result is named first.
        for (;;) {
            const bool keepOpen = co_await serveOne();
            if (!keepOpen) break;
        }
        co_await closeGracefully();
    }

private:
    // Serves one request; false when the connection must close.
    asio::awaitable<bool> serveOne() {
        beast::error_code ec;
        if (buffer_.size() == 0) {
            if (state_.stopping) co_return false;
            connection_->idle = true;
            stream_.expires_after(limits_.idleTimeout);
            const std::size_t n = co_await stream_.async_read_some(
                buffer_.prepare(4096), asio::redirect_error(asio::use_awaitable, ec));
            connection_->idle = false;
            if (ec == beast::error::timeout) count(state_.idleTimeouts);
            if (ec) co_return false;
            buffer_.commit(n);
        }
        connection_->idle = false;
        started_ = Clock::now();
        bodyReceived_ = 0;
        InFlight inFlight(observed_ ? &state_.requestsInFlight : nullptr);

        http::request_parser<http::buffer_body> parser;
        parser.header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
        // Each route sets its own limit once the head is read. (Not boost::none: 1.74 compares
        // an announced length with it as larger than any.)
        parser.body_limit(std::numeric_limits<std::uint64_t>::max());
        stream_.expires_after(limits_.headTimeout);
        co_await http::async_read_header(stream_, buffer_, parser,
                                         asio::redirect_error(asio::use_awaitable, ec));
        if (ec == http::error::header_limit) {
            co_return co_await refuse(431, noRequest_);
        }
        if (ec == beast::error::timeout) count(state_.headTimeouts);
        if (ec == beast::error::timeout || ec == http::error::end_of_stream ||
            ec == asio::error::eof || ec == asio::error::connection_reset) {
            co_return false;
        }
        if (ec) co_return co_await refuse(400, noRequest_);

        const auto& head = parser.get();
        Request request;
        request.method = text(head.method_string());
        request.target = text(head.target());
        request.path = request.target.substr(0, request.target.find_first_of("?#"));
        std::size_t fields = 0;
        for (const auto& field : head) {
            if (++fields > limits_.maxHeaderFields) co_return co_await refuse(431, request);
            request.headers.add(text(field.name_string()), text(field.value()));
        }
        request.clientAddress = clientAddressOf(peer_, request.headers, state_.trustedProxies);
        request.clientNetwork = clientNetworkOf(request.clientAddress);
        request.requestId = requestIdOf(peer_, request.headers, state_.trustedProxies);
        const bool keepAlive = head.keep_alive();
        const bool expectsContinue = beast::iequals(head[http::field::expect], "100-continue");

        Exchange exchange(router_, std::move(request));
        const auto announced = parser.content_length();
        std::optional<Response> early =
            exchange.begin(announced ? std::optional<std::uint64_t>(*announced) : std::nullopt);
        if (early) {
            if (!parser.is_done()) early->closeConnection = true;
            co_return co_await reply(exchange.request(), *early, keepAlive, exchange.route());
        }

        bool bodyComplete = true;
        if (!parser.is_done()) {
            if (expectsContinue) {
                static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
                stream_.expires_after(limits_.writeTimeout);
                co_await asio::async_write(stream_, asio::buffer(kContinue),
                                           asio::redirect_error(asio::use_awaitable, ec));
                if (ec) co_return false;
            }
            parser.body_limit(exchange.bodyLimit());
            const auto outcome = co_await readBody(parser, exchange);
            if (outcome == BodyOutcome::TooLarge) {
                Response refusal = exchange.tooLarge();
                co_return co_await reply(exchange.request(), refusal, false, exchange.route());
            }
            if (outcome == BodyOutcome::Lost) co_return false;
            if (outcome == BodyOutcome::Malformed) {
                Response refusal = listenerRefusal(400, true);
                co_return co_await reply(exchange.request(), refusal, false, exchange.route());
            }
            bodyComplete = outcome == BodyOutcome::Complete;
        }
        auto pending = std::make_shared<Pending<Response>>();
        exchange.finish(bodyComplete, Responder([pending](Response reply) {
                            pending->deliver(std::move(reply));
                        }));
        std::optional<Response> ready = pending->takeReady();
        // Named first: GCC 12 mishandles a co_await inside a conditional expression.
        Response response;
        if (ready) {
            response = std::move(*ready);
        } else {
            response = co_await asyncPending(pending, asio::use_awaitable);
        }
        if (!bodyComplete) response.closeConnection = true;
        co_return co_await reply(exchange.request(), response, keepAlive, exchange.route());
    }

    enum class BodyOutcome { Complete, Refused, TooLarge, Malformed, Lost };

    // Feeds the body to the exchange as it arrives, at no less than the minimum rate.
    asio::awaitable<BodyOutcome> readBody(http::request_parser<http::buffer_body>& parser,
                                          Exchange& exchange) {
        std::vector<char> chunk(std::min<std::uint64_t>(kChunkBytes, exchange.bodyLimit() + 1));
        const auto bodyStart = Clock::now();
        std::uint64_t received = 0;
        while (!parser.is_done()) {
            const auto allowed = std::max<std::chrono::milliseconds>(
                limits_.bodyGrace,
                std::chrono::milliseconds(received * 1000 / limits_.bodyMinBytesPerSecond));
            stream_.expires_at(bodyStart + allowed);
            auto& body = parser.get().body();
            body.data = chunk.data();
            body.size = chunk.size();
            beast::error_code ec;
            co_await http::async_read_some(stream_, buffer_, parser,
                                           asio::redirect_error(asio::use_awaitable, ec));
            if (ec == http::error::need_buffer) ec = {};
            const std::size_t got = chunk.size() - body.size;
            received += got;
            bodyReceived_ += got;
            if (got > 0) {
                // The sink may store the bytes before it wants more (a database, a disk): the
                // connection reads nothing meanwhile, and the client's sending waits.
                auto more = std::make_shared<Pending<bool>>();
                exchange.body(std::string_view(chunk.data(), got),
                              ReadMore([more](bool wanted) { more->deliver(wanted); }));
                std::optional<bool> wanted = more->takeReady();
                if (!wanted) {
                    const bool answer = co_await asyncPending(more, asio::use_awaitable);
                    wanted = answer;
                }
                if (!*wanted) co_return BodyOutcome::Refused;
            }
            if (ec == http::error::body_limit) co_return BodyOutcome::TooLarge;
            if (ec == beast::error::timeout) count(state_.bodyTimeouts);
            if (ec == beast::error::timeout || ec == http::error::partial_message ||
                ec == http::error::end_of_stream || ec == asio::error::eof ||
                ec == asio::error::connection_reset || ec == asio::error::operation_aborted) {
                co_return BodyOutcome::Lost;
            }
            if (ec) co_return BodyOutcome::Malformed;
        }
        co_return BodyOutcome::Complete;
    }

    static void count(std::atomic<std::uint64_t>& counter) {
        counter.fetch_add(1, std::memory_order_relaxed);
    }

    // A request under way, from its first byte to the end of its reply.
    struct InFlight {
        explicit InFlight(std::atomic<std::size_t>* c) : counter(c) {
            if (counter) counter->fetch_add(1, std::memory_order_relaxed);
        }
        ~InFlight() {
            if (counter) counter->fetch_sub(1, std::memory_order_relaxed);
        }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        std::atomic<std::size_t>* counter;
    };

    asio::awaitable<bool> refuse(int status, const Request& request) {
        Response refusal = listenerRefusal(status, true);
        co_return co_await reply(request, refusal, false);
    }

    // Writes a reply; false when the connection must close afterwards. `route` is the one that
    // took the request, null when none did.
    asio::awaitable<bool> reply(const Request& request, const Response& response, bool keepAlive,
                                const Route* route = nullptr) {
        const bool close = !keepAlive || response.closeConnection || state_.stopping;
        lingering_ = lingering_ || response.closeConnection;
        // A request that could not be read far enough has no id yet.
        const std::string requestId =
            request.requestId.empty() ? newRequestId() : request.requestId;
        const std::string head = replyHead(response, close, requestId);
        std::uint64_t sent = 0;
        const bool ok = co_await writeReply(request, head, response, sent);
        if (observed_) {
            state_.accessLog.write({
                .listener = listenerName_,
                .clientAddress = request.clientAddress.empty() ? peer_ : request.clientAddress,
                .method = request.method.empty() ? "-" : request.method,
                .path = request.method.empty() ? "-" : request.path,
                .route = routeLabel(route),
                .status = response.status,
                .bytes = sent,
                .started = started_,
                .requestId = requestId,
            });
            if (state_.observer) {
                state_.observer->requestFinished({.listener = listenerName_,
                                                  .route = route,
                                                  .method = request.method,
                                                  .status = response.status,
                                                  .bodyBytesReceived = bodyReceived_,
                                                  .bodyBytesSent = sent,
                                                  .duration = Clock::now() - started_});
            }
        }
        co_return ok && !close;
    }

    asio::awaitable<bool> writeReply(const Request& request, const std::string& head,
                                     const Response& response, std::uint64_t& sent) {
        beast::error_code ec;
        const bool withBody = !response.bodyOmitted() && response.status != 304;
        const SharedFile* file = withBody ? response.file() : nullptr;
        ByteSource* source = withBody ? response.source() : nullptr;
        const std::string_view text =
            withBody && !file && !source ? response.text() : std::string_view();
        // Head and text body in one gathered write; the client must take each 64 KiB of it
        // within the write timeout.
        std::array<asio::const_buffer, 2> buffers = {asio::buffer(head), asio::buffer(text)};
        stream_.expires_after(limits_.writeTimeout * (1 + text.size() / kChunkBytes));
        co_await asio::async_write(stream_, buffers, asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return false;
        sent = text.size();
        if (source) {
            co_return co_await sendPieces(request, *source, response.fileOffset(),
                                          response.bodyLength(), sent);
        }
        if (!file) co_return true;
        co_return co_await sendFile(*file, response.fileOffset(), response.bodyLength(), sent);
    }

    // Sends a byte range of a byte source one piece at a time, each read only once the previous
    // one is written, so a reply never sits whole in memory. The client must take each 64 KiB
    // within the write timeout; a source that fails cuts the reply short.
    asio::awaitable<bool> sendPieces(const Request& request, ByteSource& source,
                                     std::uint64_t offset, std::uint64_t length,
                                     std::uint64_t& sent) {
        while (sent < length) {
            auto pending = std::make_shared<Pending<SourcePiece>>();
            source.read(offset + sent, length - sent,
                        [pending](std::string bytes, std::exception_ptr error) {
                            pending->deliver({std::move(bytes), error});
                        });
            std::optional<SourcePiece> ready = pending->takeReady();
            SourcePiece read;
            if (ready) {
                read = std::move(*ready);
            } else {
                read = co_await asyncPending(pending, asio::use_awaitable);
            }
            if (read.error) {
                reportFailure(read.error, request.path, request.requestId);
                co_return false;
            }
            std::string piece = std::move(read.bytes);
            if (piece.empty() || piece.size() > length - sent) co_return false;
            beast::error_code ec;
            stream_.expires_after(limits_.writeTimeout * (1 + piece.size() / kChunkBytes));
            co_await asio::async_write(stream_, asio::buffer(piece),
                                       asio::redirect_error(asio::use_awaitable, ec));
            if (ec) co_return false;
            sent += piece.size();
        }
        co_return true;
    }

    // Sends a byte range of a file with sendfile(2), at most 1 MiB a call: the kernel copies
    // from the page cache, so the file never sits in our memory. Each wait for the client to
    // take more is bounded by the write timeout.
    asio::awaitable<bool> sendFile(const SharedFile& file, std::uint64_t offset,
                                   std::uint64_t length, std::uint64_t& sent) {
        auto& socket = stream_.socket();
        beast::error_code ec;
        socket.native_non_blocking(true, ec);
        if (ec) co_return false;
        off_t position = static_cast<off_t>(offset);
        asio::steady_timer deadline(socket.get_executor());
        while (sent < length) {
            const auto wanted =
                static_cast<std::size_t>(std::min<std::uint64_t>(length - sent, 1 << 20));
            const ssize_t n = ::sendfile(socket.native_handle(), file.fd(), &position, wanted);
            if (n > 0) {
                sent += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n == 0) co_return false;  // the file shrank: the reply cannot be finished
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) co_return false;
            deadline.expires_after(limits_.writeTimeout);
            deadline.async_wait([&socket](beast::error_code timerError) {
                if (!timerError) socket.cancel();
            });
            co_await socket.async_wait(tcp::socket::wait_write,
                                       asio::redirect_error(asio::use_awaitable, ec));
            deadline.cancel();
            if (ec) co_return false;
        }
        co_return true;
    }

    // Ends the connection so that the last reply reaches the client even when part of its
    // request was left unread: close our side, then read and drop what is still coming for a
    // moment (at most 64 MiB, 2 s, into a small buffer) before closing, since closing with unread
    // data would reset the connection and could destroy the reply before the client reads it.
    asio::awaitable<void> closeGracefully() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        if (!ec && lingering_) {
            std::array<char, 4096> sink;
            std::size_t drained = 0;
            stream_.expires_after(std::chrono::seconds(2));
            while (drained < kMaxLingerBytes) {
                const std::size_t n = co_await stream_.async_read_some(
                    asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
                if (ec) break;
                drained += n;
            }
        }
        stream_.close();
    }

    ServiceState& state_;
    const HttpLimits& limits_;
    const std::string& listenerName_;
    const bool observed_;
    const Router& router_;
    std::shared_ptr<Connection> connection_;
    beast::tcp_stream& stream_;
    beast::flat_buffer buffer_{16 * 1024 + 4096};
    std::string peer_;
    Clock::time_point started_ = Clock::now();
    std::uint64_t bodyReceived_ = 0;  // of the request under way
    bool lingering_ = false;          // a request body may be left unread
    const Request noRequest_;
};

}  // namespace

asio::awaitable<void> serveConnection(ServiceState& state, const std::string& listenerName,
                                      bool observed, const Router& router, tcp::socket socket) {
    auto connection = std::make_shared<Connection>(std::move(socket));
    const std::uint64_t id = state.add(connection);
    struct Registration {
        ServiceState& state;
        std::uint64_t id;
        ~Registration() { state.remove(id); }
    } registration{state, id};
    Session session(state, listenerName, observed, router, connection);
    co_await session.run();
}

}  // namespace delivery::asio_http

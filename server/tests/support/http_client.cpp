/*
 * Sends HTTP/1.1 requests over raw loopback sockets and parses the replies, so that tests control
 * the exact bytes and timing. Incoming bytes pass through fill() into one buffer, from which
 * readReply() cuts one reply at a time, leaving the rest for the next call. The ended flag records
 * that reading is over, which tells a finished connection from a wait that ran out. The free
 * functions at the end build whole requests on top, each on a connection of its own.
 */
#include "support/http_client.h"

#include <QtGlobal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace {

// A server that closes a connection while a request is still being sent must fail that request,
// not kill the test with SIGPIPE.
const bool ignoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

using Clock = std::chrono::steady_clock;

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 0x7F may be.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

// A failed step leaves the descriptor at -1, which isOpen() reports; nothing is thrown.
TestConnection::TestConnection(int port, const std::string& sourceAddress) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (!sourceAddress.empty()) {
        sockaddr_in local{};
        // The port stays 0, so the kernel picks one and just the address is fixed.
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, sourceAddress.c_str(), &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            close();
            return;
        }
    }
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    // On Linux the send timeout also bounds connect(), so it has to be set before connecting.
    timeval timeout{15, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        close();
        return;
    }
    // Without this, Nagle's algorithm could hold back small pieces that a test sends one by one.
    int yes = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

TestConnection::~TestConnection() { close(); }

// May be called repeatedly: the -1 keeps a second call, such as the destructor's, from closing a
// descriptor number that has since been reused. Bytes already received stay readable.
void TestConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool TestConnection::send(const std::string& bytes) {
    size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // send() may take just part of the bytes, so the loop goes on from the offset reached.
        // When the socket's send timeout expires it fails with EAGAIN, which ends the loop with
        // false.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return fd_ >= 0;
}

bool TestConnection::sendUntilAnswered(const std::string& bytes,
                                       std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    size_t sent = 0;
    // Bytes left over from an earlier reply also count as an answer: with some in the buffer
    // nothing is sent, and the result is false unless `bytes` is empty.
    while (fd_ >= 0 && sent < bytes.size() && received_.empty() && !ended_) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd watch{fd_, POLLIN | POLLOUT, 0};
        // A timeout or an interrupted poll goes back to the deadline check at the top.
        if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) continue;
        // Reading comes before writing, so an early answer is noticed even while the socket could
        // take more. fill() then either stores bytes or sets the ended flag, and both end the
        // loop.
        if (watch.revents & (POLLIN | POLLHUP | POLLERR)) {
            fill(deadline);
            continue;
        }
        // MSG_DONTWAIT keeps a full send buffer from blocking here, where an answer would go
        // unseen.
        const ssize_t n =
            ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return sent == bytes.size();
}

// Waits for one batch of bytes and appends it to the buffer. False means the connection is closed
// or ended, or the wait brought nothing; callers look at ended_ to tell these apart.
bool TestConnection::fill(Clock::time_point deadline) {
    if (fd_ < 0 || ended_) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd watch{fd_, POLLIN, 0};
    if (::poll(&watch, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    // 0 is the peer's orderly close; an error such as a reset is treated the same way.
    if (n <= 0) {
        ended_ = true;
        return false;
    }
    received_.append(buffer, static_cast<size_t>(n));
    return true;
}

Reply TestConnection::readReply(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        const size_t headEnd = received_.find("\r\n\r\n");
        // The final reply may have arrived in the same read as the interim one, so the buffer is
        // searched again before more is read.
        if (headEnd != std::string::npos && received_.starts_with("HTTP/1.1 100 ")) {
            received_.erase(0, headEnd + 4);
            continue;
        }
        if (headEnd != std::string::npos) {
            Reply reply;
            // "HTTP/1.1 " is nine characters long, so the number starts at offset 9 and atoi stops
            // at the space after it.
            reply.status = std::atoi(received_.c_str() + 9);
            size_t line = received_.find("\r\n") + 2;
            // headEnd is where the last field's line break starts, so headEnd + 2 is the empty
            // line. With "HTTP/1.1 200 OK", "A: b" and the empty line, the field starts at 17,
            // headEnd is 21, and the loop stops at 23.
            while (line < headEnd + 2) {
                const size_t end = received_.find("\r\n", line);
                const size_t colon = received_.find(':', line);
                // The search for a colon runs past the line's end, so one found in a later line
                // must not count.
                if (colon != std::string::npos && colon < end) {
                    const size_t value = received_.find_first_not_of(' ', colon + 1);
                    reply.headers.emplace(lowerCase(received_.substr(line, colon - line)),
                                          received_.substr(value, end - value));
                }
                line = end + 2;
            }
            const std::string length = reply.header("content-length");
            const bool noBody = reply.status == 304 || reply.status == 204;
            // npos stands for a body without a stated length, which runs until the connection
            // ends. 204 and 304 have no body, whatever length they state.
            const size_t bodyLength =
                noBody ? 0 : (length.empty() ? std::string::npos : std::stoull(length));
            while (bodyLength == std::string::npos ? !ended_
                                                   : received_.size() < headEnd + 4 + bodyLength) {
                if (!fill(deadline)) break;
            }
            // A connection that ended early still yields a reply, with the part of the body that
            // came.
            if (bodyLength != std::string::npos && received_.size() < headEnd + 4 + bodyLength &&
                !ended_) {
                return {};  // cut short by the deadline
            }
            // With npos the minimum is everything received; with a length, bytes beyond it stay
            // for the next reply.
            const size_t take = std::min(bodyLength, received_.size() - headEnd - 4);
            reply.body = received_.substr(headEnd + 4, take);
            received_.erase(0, headEnd + 4 + take);
            reply.contentType = reply.header("content-type");
            // The last argument turns exceptions off: a body that is not JSON gives a discarded
            // value.
            reply.json = nlohmann::ordered_json::parse(reply.body, nullptr, false);
            return reply;
        }
        if (!fill(deadline)) return {};
    }
}

// Bytes that arrive while waiting are kept in the buffer, so a last reply does not count as a
// close and can still be read.
bool TestConnection::closedByServer(std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!ended_ && Clock::now() < deadline) {
        if (!fill(deadline) && !ended_) {
            // A reset also ends the connection.
            if (fd_ < 0) return true;
            pollfd watch{fd_, POLLIN, 0};
            if (::poll(&watch, 1, 0) > 0 && (watch.revents & (POLLHUP | POLLERR))) return true;
        }
    }
    return ended_;
}

Reply httpRequest(int port, const std::string& method, const std::string& path,
                  const Headers& headers, const std::string& body,
                  const std::string& sourceAddress) {
    TestConnection connection(port, sourceAddress);
    if (!connection.isOpen()) return {};
    std::string request = method + " " + path +
                          " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                          "\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // An empty body is announced too, as "Content-Length: 0".
    if (method != "GET" && method != "HEAD") {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    connection.send(request);  // a refusal may come before the whole body is taken
    return connection.readReply();
}

Reply httpGet(int port, const std::string& path, const Headers& headers) {
    return httpRequest(port, "GET", path, headers, {});
}

Reply httpPost(int port, const std::string& path, const std::string& body, const Headers& headers,
               const std::string& contentType) {
    Headers withType = headers;
    withType.emplace("Content-Type", contentType);
    return httpRequest(port, "POST", path, withType, body);
}

Reply uploadImage(int port, const std::string& fileName, const std::string& content,
                  const std::string& sourceAddress) {
    // The boundary must not occur in the content. In the body it follows two dashes, and the
    // closing one has two more behind it.
    const std::string boundary =
        "test-boundary-0123456789abcdefghijklmnopqrstuvwxyz+_-.ABCDEFGHIJKLMN";
    std::string body = "--" + boundary + "\r\n";
    body += "content-type: application/octet-stream\r\n";
    body += "content-disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n";
    body += "\r\n";
    body += content;
    body += "\r\n--" + boundary + "--\r\n";
    return httpRequest(port, "POST", "/upload",
                       {{"Content-Type", "multipart/form-data; boundary=" + boundary}}, body,
                       sourceAddress);
}

std::string registrationForm(const std::string& email, const std::string& password) {
    return nlohmann::ordered_json{{"email", email},
                                  {"password", password},
                                  {"nombre", "Ana"},
                                  {"apellido", "Pérez"},
                                  {"tel", "600111222"}}
        .dump();
}

std::string registerAndLogIn(int port, const std::string& email, const std::string& password) {
    // This status goes into the warning alone; the login reply decides the result.
    const Reply registration = httpPost(port, "/registro", registrationForm(email, password));
    const nlohmann::ordered_json login = {{"email", email}, {"password", password}};
    const Reply reply = httpPost(port, "/login", login.dump());
    if (!reply.isSuccess()) {
        // Says why, for the test that expected a token.
        qWarning("registerAndLogIn: /registro answered %d, /login %d (%s)", registration.status,
                 reply.status,
                 reply.header("retry-after").empty() ? "no Retry-After" : "Retry-After");
        return {};
    }
    return reply.json["user"][0].value("token", "");
}

// A raw socket sink for upload benchmarks: accepts one connection at a time on loopback, reads
// the request head, answers "100 Continue" when asked, reads and drops exactly content-length
// body bytes, and answers 200. Prints "port=<n>" once listening.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loops because send may take only part of the text; MSG_NOSIGNAL makes a closed peer an error
// return instead of a SIGPIPE that ends the process.
bool sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// The value of a header in the head, or "" (names compared without case).
std::string headerValue(const std::string& head, const char* name) {
    // Starting at the first CRLF skips the request line; each turn, at marks the CRLF before a
    // line, and the walk stops after the blank line.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t end = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, end - at - 2);
        const std::size_t colon = line.find(':');
        // Without the length test strncasecmp would accept a mere prefix of the name; for
        // content-length the colon must be at index 14.
        if (colon != std::string::npos && colon == std::strlen(name) &&
            strncasecmp(line.c_str(), name, colon) == 0) {
            std::size_t v = colon + 1;
            while (v < line.size() && line[v] == ' ') ++v;
            return line.substr(v);
        }
        at = end;
    }
    return {};
}

void serve(int client) {
    std::vector<char> buffer(1 << 20);
    std::string head;
    std::size_t bodyBytes = 0;
    while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        head.append(buffer.data(), static_cast<std::size_t>(n));
    }
    const std::size_t headEnd = head.find("\r\n\r\n") + 4;
    // The last recv may have carried the start of the body: 1000 bytes received with a 120-byte
    // head leave 880 already counted.
    bodyBytes = head.size() - headEnd;
    head.resize(headEnd);
    // A missing header gives an empty string, which strtoull reads as 0, so the body loop is
    // skipped.
    const unsigned long long length =
        std::strtoull(headerValue(head, "content-length").c_str(), nullptr, 10);
    // The client may hold its body back until this interim reply, so it goes out before the body
    // loop.
    if (strcasecmp(headerValue(head, "expect").c_str(), "100-continue") == 0) {
        if (!sendAll(client, "HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    while (bodyBytes < length) {
        const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
        if (n <= 0) return;
        bodyBytes += static_cast<std::size_t>(n);
    }
    sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

}  // namespace

int main() {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 16) != 0) {
        std::perror("listen");
        return 1;
    }
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    std::printf("port=%d\n", ntohs(address.sin_port));
    // The accept loop never ends and piped stdout is block-buffered, so without the flush a reader
    // would keep waiting for the port.
    std::fflush(stdout);
    for (;;) {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        serve(client);
        ::close(client);
    }
}

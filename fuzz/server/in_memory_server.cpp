#include "in_memory_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fuzzing {

namespace {

class MemoryStream final : public httplib::Stream {
public:
    explicit MemoryStream(std::string_view input) : input_(input) {}

    bool is_readable() const override { return position_ < input_.size(); }
    bool is_writable() const override { return true; }

    ssize_t read(char* ptr, size_t size) override {
        const size_t count = std::min(size, input_.size() - position_);
        std::memcpy(ptr, input_.data() + position_, count);
        position_ += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        output_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 40000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = "127.0.0.1";
        port = 8080;
    }
    socket_t socket() const override { return INVALID_SOCKET; }

    std::string takeOutput() { return std::move(output_); }

private:
    std::string_view input_;
    size_t position_ = 0;
    std::string output_;
};

[[noreturn]] void malformed(const char* what) {
    std::fprintf(stderr, "malformed reply: %s\n", what);
    std::abort();
}

}  // namespace

// httplib stops streaming a reply body as soon as its listening socket is closed, which is what
// it takes a server that never listened to be. A descriptor of our own stands in for it.
InMemoryServer::InMemoryServer() : placeholderSocket_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    svr_sock_ = placeholderSocket_;
}

InMemoryServer::~InMemoryServer() {
    svr_sock_ = INVALID_SOCKET;
    ::close(placeholderSocket_);
}

std::string InMemoryServer::serve(std::string_view request) {
    MemoryStream stream(request);
    bool closed = false;
    process_request(stream, /*close_connection=*/true, closed, nullptr);
    return stream.takeOutput();
}

ParsedReply parseReply(const std::string& allBytes) {
    // An interim "100 Continue" (the answer to "Expect: 100-continue") precedes the reply.
    std::string bytes = allBytes;
    while (bytes.starts_with("HTTP/1.1 100 ") && bytes.find("\r\n\r\n") != std::string::npos) {
        bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    }
    ParsedReply reply;
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (!bytes.starts_with("HTTP/1.1 ") || headEnd == std::string::npos) malformed("no head");
    reply.status = std::atoi(bytes.c_str() + 9);
    if (reply.status < 100 || reply.status > 599) malformed("status");
    size_t line = bytes.find("\r\n") + 2;
    while (line < headEnd + 2) {
        const size_t end = bytes.find("\r\n", line);
        const size_t colon = bytes.find(':', line);
        if (colon == std::string::npos || colon > end) malformed("header line");
        std::string name = bytes.substr(line, colon - line);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const size_t value = std::min(bytes.find_first_not_of(' ', colon + 1), end);
        reply.headers.emplace(std::move(name), bytes.substr(value, end - value));
        line = end + 2;
    }
    reply.body = bytes.substr(headEnd + 4);
    return reply;
}

}  // namespace fuzzing

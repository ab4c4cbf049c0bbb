#pragma once

#include <httplib.h>

#include <string>
#include <thread>

#include "http/access_log.h"

namespace delivery {

struct ListenerSettings {
    std::string name;  // written in the access log: "api" or "images"
    size_t threads = 8;
    size_t maxRequestBytes = 64 * 1024;
};

// One HTTP listener: an httplib server with a bounded thread pool, a request size limit, the
// access log, and JSON error envelopes for every reply that has no body of its own.
class Listener {
public:
    Listener(ListenerSettings settings, AccessLog& accessLog);
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    httplib::Server& routes() { return server_; }

    // Binds the port (0 picks a free one) and returns the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves on a thread of its own until stop().
    void start();
    void stop();

private:
    // httplib keeps its listening socket protected and listens with a backlog of 5, too short
    // for a burst of connections: a subclass can reach the socket and widen it.
    class Server : public httplib::Server {
    public:
        void widenBacklog(int backlog);
    };

    ListenerSettings settings_;
    AccessLog& accessLog_;
    Server server_;
    std::thread thread_;
};

}  // namespace delivery

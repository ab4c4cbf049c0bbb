#include "http/listener.h"

#include <sys/socket.h>

#include <iostream>

#include "http/json_reply.h"
#include "util/exception_text.h"

namespace delivery {

namespace {

std::string messageForStatus(int status) {
    switch (status) {
        case 400:
            return "Petición no válida";
        case 404:
            return "Recurso no encontrado";
        case 405:
            return "Método no permitido";
        case 413:
            return "Petición demasiado grande";
        case 414:
            return "Dirección demasiado larga";
        case 416:
            return "Rango no válido";
        default:
            return status >= 500 ? "Error interno del servidor" : "Petición rechazada";
    }
}

}  // namespace

void Listener::Server::widenBacklog(int backlog) {
    const socket_t socket = svr_sock_;
    if (socket != INVALID_SOCKET) ::listen(socket, backlog);
}

Listener::Listener(ListenerSettings settings, AccessLog& accessLog)
    : settings_(std::move(settings)), accessLog_(accessLog) {
    const size_t threads = settings_.threads == 0 ? 1 : settings_.threads;
    server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server_.set_payload_max_length(settings_.maxRequestBytes);
    // httplib gives each connection a worker thread until the connection closes, so a kept-alive
    // connection, busy or idle, holds a worker that other clients wait for. One request per
    // connection keeps the wait fair under load; the client opens a new connection per call
    // anyway.
    server_.set_keep_alive_max_count(1);
    server_.set_read_timeout(5);
    server_.set_write_timeout(10);
    server_.set_tcp_nodelay(true);
    // httplib's default also sets SO_REUSEPORT, which would let a second server bind the same
    // port and silently take half of the requests. SO_REUSEADDR alone still allows a quick
    // restart while old connections linger in TIME_WAIT.
    server_.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server_.set_default_headers({{"X-Content-Type-Options", "nosniff"}});

    server_.set_pre_routing_handler([this](const httplib::Request&, httplib::Response&) {
        accessLog_.requestStarted();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    server_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        accessLog_.write(settings_.name, req, res);
    });
    server_.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
            if (!res.body.empty() || res.content_length_ != 0) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            replyError(res, res.status, messageForStatus(res.status));
            return httplib::Server::HandlerResponse::Handled;
        }));
    server_.set_exception_handler([this](const httplib::Request& req, httplib::Response& res,
                                         std::exception_ptr error) {
        std::cerr << settings_.name << ": internal error on " << AccessLog::printablePath(req.path)
                  << ": " << exceptionText(error) << std::endl;
        res.headers.clear();
        replyError(res, 500, messageForStatus(500));
    });
}

Listener::~Listener() { stop(); }

int Listener::bind(const std::string& host, int port) {
    int bound = -1;
    if (port == 0) {
        bound = server_.bind_to_any_port(host);
    } else if (server_.bind_to_port(host, port)) {
        bound = port;
    }
    if (bound > 0) server_.widenBacklog(SOMAXCONN);
    return bound;
}

void Listener::start() {
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

void Listener::stop() {
    server_.stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace delivery

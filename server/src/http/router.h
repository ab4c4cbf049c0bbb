#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_message.h"
#include "http/responder.h"

namespace delivery {

// The largest body a JSON route reads.
inline constexpr std::uint64_t kJsonBodyLimit = 64 * 1024;

// How a body sink says whether it wants more of the body. Copies share one answer: the first
// call counts (from any thread), later ones are ignored, and when the last copy goes away
// unanswered the answer is "no more", so a sink can never leave a connection waiting for ever.
class ReadMore {
public:
    using Deliver = std::function<void(bool more)>;

    explicit ReadMore(Deliver deliver);
    void operator()(bool more) const;

private:
    class State;
    std::shared_ptr<State> state_;
};

// Takes a request body as it streams in, for routes whose bodies are too large to hold whole.
class BodySink {
public:
    virtual ~BodySink() = default;
    // Takes the next bytes (valid during the call only) and answers `next` once it is ready for
    // more, at once or later from another thread (the bytes may have to be stored first):
    // false when the reply is already decided (a refusal), and reading stops there.
    virtual void write(std::string_view bytes, ReadMore next) = 0;
    // `complete` is false when the body ended early, could not be read or was refused by write.
    virtual void finish(bool complete, Responder respond) = 0;
};

using Handler = std::function<void(const Request&, Responder)>;
using SyncHandler = std::function<void(const Request&, Response&)>;
using SinkFactory = std::function<std::unique_ptr<BodySink>(const Request&)>;

struct Route {
    std::string method;
    std::string path;  // empty: every path
    // Decided before a byte of the body is read, for announced and chunked bodies alike.
    std::uint64_t maxBodyBytes = 0;
    std::string tooLargeMessage;
    Handler handler;         // the body is read whole into Request::body first
    SinkFactory bodyStream;  // or streamed to a sink
};

// The routes of one listener. HEAD is answered by the GET route of the same path.
class Router {
public:
    void get(std::string path, SyncHandler handler);
    void getAsync(std::string path, Handler handler);
    // Every GET path that no other route takes.
    void getAnyPath(SyncHandler handler);
    void getAnyPathAsync(Handler handler);
    void post(std::string path, SyncHandler handler);
    void postAsync(std::string path, Handler handler);
    void postStreamed(std::string path, std::uint64_t maxBodyBytes, std::string tooLargeMessage,
                      SinkFactory factory);

    struct Match {
        const Route* route = nullptr;
        bool pathKnown = false;  // some route has this path, with another method
    };
    Match find(std::string_view method, std::string_view path) const;
    // Every route, in the order added; the addresses stay put once the service has started.
    const std::vector<Route>& routes() const { return routes_; }

private:
    void add(Route route);
    std::vector<Route> routes_;
};

// How logs and metrics name the route that took a request: its path, "/{name}" for a route
// that takes every path, "unmatched" when none took it (null). Never the request's own path.
std::string_view routeLabel(const Route* route);

// Runs a synchronous handler and answers with what it built.
Handler answerWith(SyncHandler handler);

}  // namespace delivery

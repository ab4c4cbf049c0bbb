/*
 * Keeps a listener's routes in a list and finds the one for a request. get and post wrap their
 * synchronous handlers with answerWith, so they are stored in the same form as asynchronous ones,
 * while streamed routes carry a SinkFactory instead of a Handler. ReadMore stands apart from the
 * table: its copies share a State that passes on one answer.
 */
#include "http/router.h"

#include <atomic>

namespace delivery {

class ReadMore::State {
public:
    explicit State(Deliver deliver) : deliver_(std::move(deliver)) {}
    ~State() {
        if (!answered_.exchange(true)) deliver_(false);
    }
    void answer(bool more) {
        if (!answered_.exchange(true)) deliver_(more);
    }

private:
    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

ReadMore::ReadMore(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void ReadMore::operator()(bool more) const { state_->answer(more); }

Handler answerWith(SyncHandler handler) {
    return [handler = std::move(handler)](const Request& request, Responder respond) {
        Response response;
        handler(request, response);
        // If the handler throws, this line is not reached, and the Responder answers for itself
        // once its last copy is destroyed.
        respond(std::move(response));
    };
}

// Growth of the vector can move the routes, so pointers returned by find do not survive a later
// add.
void Router::add(Route route) { routes_.push_back(std::move(route)); }

void Router::get(std::string path, SyncHandler handler) {
    getAsync(std::move(path), answerWith(std::move(handler)));
}

void Router::getAsync(std::string path, Handler handler) {
    add({"GET", std::move(path), 0, {}, std::move(handler), {}});
}

void Router::getAnyPath(SyncHandler handler) { getAnyPathAsync(answerWith(std::move(handler))); }

void Router::getAnyPathAsync(Handler handler) { add({"GET", {}, 0, {}, std::move(handler), {}}); }

void Router::post(std::string path, SyncHandler handler) {
    postAsync(std::move(path), answerWith(std::move(handler)));
}

void Router::postAsync(std::string path, Handler handler) {
    add({"POST", std::move(path), kJsonBodyLimit, {}, std::move(handler), {}});
}

void Router::postStreamed(std::string path, std::uint64_t maxBodyBytes, std::string tooLargeMessage,
                          SinkFactory factory) {
    add({"POST",
         std::move(path),
         maxBodyBytes,
         std::move(tooLargeMessage),
         {},
         std::move(factory)});
}

std::string_view routeLabel(const Route* route) {
    if (!route) return "unmatched";
    if (route->path.empty()) return "/{name}";
    return route->path;
}

Router::Match Router::find(std::string_view method, std::string_view path) const {
    const std::string_view wanted = method == "HEAD" ? std::string_view("GET") : method;
    Match match;
    // The first fit wins, so a route for every path must be added after the GET routes with a path
    // of their own, or it takes their requests.
    for (const Route& route : routes_) {
        if (!route.path.empty() && route.path != path) continue;
        if (route.method == wanted) {
            match.route = &route;
            return match;
        }
        match.pathKnown = true;
    }
    return match;
}

}  // namespace delivery

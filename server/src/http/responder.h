#pragma once

#include <functional>
#include <memory>

#include "http/http_message.h"

namespace delivery {

// How a route hands its reply back. Copies share one answer: the first call delivers the reply
// (from any thread), later calls are ignored, and when the last copy goes away unanswered the
// request gets a 500, so a route can never leave a connection waiting for ever.
class Responder {
public:
    using Deliver = std::function<void(Response)>;

    explicit Responder(Deliver deliver);

    void operator()(Response response) const;

private:
    class State;
    std::shared_ptr<State> state_;
};

}  // namespace delivery

/*
 * Delivers at most one reply per request, through a callback and a flag that the copies of a
 * Responder share.
 */
#include "http/responder.h"

#include <atomic>

#include "http/json_reply.h"

namespace delivery {

class Responder::State {
public:
    explicit State(Deliver deliver) : deliver_(std::move(deliver)) {}
    ~State() {
        if (!answered_.exchange(true)) deliver_(errorReply(500));
    }
    void answer(Response response) {
        // exchange returns the previous value, so only one of several racing threads sees false
        // and delivers.
        if (!answered_.exchange(true)) deliver_(std::move(response));
    }

private:
    Deliver deliver_;
    std::atomic<bool> answered_{false};
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>(std::move(deliver))) {}

void Responder::operator()(Response response) const { state_->answer(std::move(response)); }

}  // namespace delivery

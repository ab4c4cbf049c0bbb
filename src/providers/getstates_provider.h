#pragma once

#include <qcoro/qcorotask.h>

#include "json.h"
#include "service_env.h"

namespace delivery {

class NavigationContext;

// The home page's territory service: the whole catalogue, every state with its towns, in one
// call to "/getstates". It never reads the session token.
class GetStatesProvider {
public:
    explicit GetStatesProvider(ServiceEnv env) : env_(std::move(env)) {}

    // The page's handle on the navigation stack, handed over by the controller's init; a
    // refusal sends the user to log in through it.
    NavigationContext* context = nullptr;

    // The state records as the server sends them. When the server refuses, writes what it
    // answered, opens the login page with the credentials notice and yields an empty list.
    QCoro::Task<Json> getstatesprovider();

private:
    ServiceEnv env_;
};

}  // namespace delivery

#pragma once

#include <qcoro/qcorotask.h>

#include "providers/json/json_document.h"
#include "providers/service/service_env.h"

namespace delivery {

namespace navigation {
class NavigationContext;
}

// The home page's territory service: the whole catalogue, every state with its towns, in one
// call to "/getstates". It never reads the session token.
class GetStatesProvider {
public:
    explicit GetStatesProvider(service::ServiceEnv env) : env_(std::move(env)) {}

    // The page's handle on the navigation stack, handed over by the controller's init; a
    // refusal sends the user to log in through it.
    navigation::NavigationContext* context = nullptr;

    // The state records as the server sends them, every member kept, read where they lie in
    // the reply. When the server refuses, writes what it answered, opens the login page with
    // the credentials notice and yields an empty list.
    QCoro::Task<json::Document> getstatesprovider();

private:
    service::ServiceEnv env_;
};

}  // namespace delivery

#pragma once

#include <optional>

#include "providers/navigation/navigation.h"

namespace delivery::shell {

struct AppEnv;

// What a page is built with: the application's services, its handle on the navigation stack
// and the arguments of the route that created it.
struct PageContext {
    AppEnv* env = nullptr;
    navigation::NavigationContext* navigation = nullptr;
    std::optional<navigation::RouteArgs> args;
};

}  // namespace delivery::shell

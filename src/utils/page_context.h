#pragma once

#include <optional>

#include "providers/navigation/navigation.h"

namespace delivery {

struct AppEnv;

// What a page is built with: the application's services, its handle on the navigation stack
// and the arguments of the route that created it.
struct PageContext {
    AppEnv* env = nullptr;
    NavigationContext* navigation = nullptr;
    std::optional<RouteArgs> args;
};

}  // namespace delivery

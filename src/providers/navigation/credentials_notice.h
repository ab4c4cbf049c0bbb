#pragma once

#include <optional>
#include <stdexcept>

#include "navigation.h"

namespace delivery::navigation {

// The arguments of the route "login" that tell the user why they were sent there; the login
// page shows the "aviso" text above its form.
inline RouteArgs credentialsNotice() {
    return {{QStringLiteral("aviso"),
             QStringLiteral("NECESITA CREDENCIALES PARA ACCEDER AL RECURSO !!")}};
}

// Puts a login page on top of the calling page. Nothing waits for it: the calling page stays
// beneath and still receives the outcome of its request.
inline void pushLogin(NavigationContext* context, std::optional<RouteArgs> args = std::nullopt) {
    // Services get their context from the page's first-frame step, before any request.
    if (!context) throw std::logic_error("No navigation context to open the login page with");
    context->pushNamed(QStringLiteral("login"), std::move(args));
}

}  // namespace delivery::navigation

#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace delivery::navigation {

// Arguments that go with a route. Only "login" takes any.
using RouteArgs = QMap<QString, QString>;

// A page's handle on the navigation stack. Pages and services only ever push.
class NavigationContext {
public:
    virtual ~NavigationContext() = default;
    // Creates a new page for the route and puts it on top; throws std::invalid_argument for a
    // name that is not in the route table.
    virtual void pushNamed(const QString& route, std::optional<RouteArgs> args = std::nullopt) = 0;
};

}  // namespace delivery::navigation

/*
 * Builds a new page for each push, adds it to the widget stack and makes it current. The route
 * name is stored on the page itself as a dynamic property, which routeAt() reads back, so no
 * separate list has to be kept in step with the stack.
 */
#include "navigator.h"

#include <stdexcept>

namespace delivery::shell {
namespace {
const char* kRouteProperty = "route";
}

AppNavigator::AppNavigator(RouteTable routes, AppEnv* env, QWidget* parent)
    : QStackedWidget(parent), routes_(std::move(routes)), env_(env) {}

void AppNavigator::pushNamed(const QString& route, std::optional<navigation::RouteArgs> args) {
    const auto it = std::find_if(routes_.begin(), routes_.end(),
                                 [&](const auto& entry) { return entry.first == route; });
    // An unknown route throws before the stack is touched, so the current page stays.
    if (it == routes_.end()) {
        throw std::invalid_argument("Could not find a page for the route \"" + route.toStdString() +
                                    "\"");
    }
    QWidget* page = it->second(PageContext{env_, this, std::move(args)});
    page->setProperty(kRouteProperty, route);
    addWidget(page);
    setCurrentWidget(page);
    page->setFocus();
    Q_EMIT pushed(route);
}

QString AppNavigator::routeAt(int index) const {
    auto* page = widget(index);
    // widget() returns null for a position outside the stack, which gives an empty name.
    return page ? page->property(kRouteProperty).toString() : QString();
}

}  // namespace delivery::shell

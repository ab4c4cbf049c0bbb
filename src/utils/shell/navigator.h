#pragma once

#include <QStackedWidget>
#include <functional>
#include <utility>
#include <vector>

#include "page_context.h"
#include "providers/navigation/navigation.h"

namespace delivery::shell {

using PageBuilder = std::function<QWidget*(const PageContext&)>;
// Route names with their page builders, in order.
using RouteTable = std::vector<std::pair<QString, PageBuilder>>;

// The navigation stack: a push creates a new page on top; pages beneath stay alive with their
// state (hidden, still receiving their replies). Nothing pops or replaces a page.
class AppNavigator final : public QStackedWidget, public navigation::NavigationContext {
    Q_OBJECT
public:
    AppNavigator(RouteTable routes, AppEnv* env, QWidget* parent = nullptr);

    void pushNamed(const QString& route,
                   std::optional<navigation::RouteArgs> args = std::nullopt) override;

    int depth() const { return count(); }
    QWidget* topPage() const { return currentWidget(); }
    // Route name of the page at a stack position (0 is the bottom).
    QString routeAt(int index) const;

Q_SIGNALS:
    void pushed(const QString& route);

private:
    RouteTable routes_;
    AppEnv* env_;
};

}  // namespace delivery::shell

#pragma once

#include <QList>
#include <QStringList>
#include <optional>

#include "providers/navigation/navigation.h"

namespace delivery::testing {

// Stands in for the navigation stack: records every route pushed, with its arguments, and
// builds nothing.
class RecordingNavigation final : public navigation::NavigationContext {
public:
    void pushNamed(const QString& route, std::optional<navigation::RouteArgs> args) override {
        pushed << route;
        arguments << std::move(args);
    }

    QStringList pushed;
    // The arguments of each push, in the order of `pushed`.
    QList<std::optional<navigation::RouteArgs>> arguments;
};

}  // namespace delivery::testing

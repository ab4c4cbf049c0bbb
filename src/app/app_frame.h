#pragma once

#include <QMainWindow>

#include "utils/navigator.h"

namespace delivery {

struct AppEnv;

struct FrameSettings {
    QString title;
    QString initialRoute;
    RouteTable routes;

    // The application's frame: its six routes, starting on "images".
    static FrameSettings application();
};

// The window: reports the application title to the platform and hosts the navigation stack,
// which starts with the initial route as its only page.
class AppFrame final : public QMainWindow {
    Q_OBJECT
public:
    AppFrame(FrameSettings settings, AppEnv* env, QWidget* parent = nullptr);

    AppNavigator* navigator() const { return navigator_; }

private:
    AppNavigator* navigator_;
};

}  // namespace delivery

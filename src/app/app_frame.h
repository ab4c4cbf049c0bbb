#pragma once

#include <QMainWindow>
#include <functional>

#include "utils/shell/navigator.h"

namespace delivery::shell {
struct AppEnv;
}

namespace delivery::app {

struct FrameSettings {
    QString title;
    QString initialRoute;
    shell::RouteTable routes;

    // The application's frame: its six routes, starting on "images".
    static FrameSettings application();
};

// The window: reports the application title to the platform and hosts the navigation stack,
// which starts with the initial route as its only page.
class AppFrame final : public QMainWindow {
    Q_OBJECT
public:
    AppFrame(FrameSettings settings, shell::AppEnv* env, QWidget* parent = nullptr);

    shell::AppNavigator* navigator() const { return navigator_; }
    // Runs `step` once, right after the first page is first drawn (see PageFrame).
    void afterFirstFrame(std::function<void()> step);

private:
    shell::AppNavigator* navigator_;
};

}  // namespace delivery::app

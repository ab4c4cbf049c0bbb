/*
 * Supplies the application's title, first route and route table, and builds the main window around
 * a navigator showing that route.
 */
#include "app_frame.h"

#include "routes.h"
#include "utils/chrome/theme.h"

namespace delivery::app {

FrameSettings FrameSettings::application() {
    return {chrome::Theme::title, QStringLiteral("images"), appRoutes()};
}

AppFrame::AppFrame(FrameSettings settings, shell::AppEnv* env, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(settings.title);
    resize(1280, 720);
    // Only the routes are moved from, so initialRoute can still be read below.
    navigator_ = new shell::AppNavigator(std::move(settings.routes), env, this);
    setCentralWidget(navigator_);
    navigator_->pushNamed(settings.initialRoute);
}

}  // namespace delivery::app

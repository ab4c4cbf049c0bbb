/*
 * Sets up the main window around a navigator, pushing the initial route before the window is
 * shown.
 */
#include "app_frame.h"

#include "routes.h"
#include "utils/chrome/theme.h"
#include "utils/shell/page_frame.h"

namespace delivery::app {

FrameSettings FrameSettings::application() {
    return {chrome::Theme::title, QStringLiteral("images"), appRoutes()};
}

AppFrame::AppFrame(FrameSettings settings, shell::AppEnv* env, QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle(settings.title);
    resize(1280, 720);
    navigator_ = new shell::AppNavigator(std::move(settings.routes), env, this);
    setCentralWidget(navigator_);
    // Only `routes` was moved from, so `initialRoute` is still intact.
    navigator_->pushNamed(settings.initialRoute);
}

void AppFrame::afterFirstFrame(std::function<void()> step) {
    // Without a PageFrame at index 0, `step` is dropped and never runs.
    if (auto* first = qobject_cast<shell::PageFrame*>(navigator_->widget(0))) {
        first->afterFirstFrame(std::move(step));
    }
}

}  // namespace delivery::app

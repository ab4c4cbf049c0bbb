#include "app_frame.h"

#include "routes.h"
#include "utils/theme.h"

namespace delivery {

FrameSettings FrameSettings::application() {
    return {Theme::title, QStringLiteral("images"), appRoutes()};
}

AppFrame::AppFrame(FrameSettings settings, AppEnv* env, QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(settings.title);
    resize(1280, 720);
    navigator_ = new AppNavigator(std::move(settings.routes), env, this);
    setCentralWidget(navigator_);
    navigator_->pushNamed(settings.initialRoute);
}

}  // namespace delivery

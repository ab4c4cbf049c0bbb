// Entry point of the desktop client.

#include "main.h"

#include <QApplication>
#include <QIcon>

#include "app/app_frame.h"
#include "app/build_settings.h"
#include "providers/http/curl_http_client.h"
#include "providers/session/token_store.h"
#include "utils/chrome/theme.h"
#include "utils/pictures/picture_loader.h"
#include "utils/platform/platform_services.h"
#include "utils/shell/app_env.h"

namespace delivery {

// Builds the application frame: route table, first route, title.
class MyAppState {
public:
    app::FrameSettings build() const { return app::FrameSettings::application(); }
};

// The root application object; its one job is its state.
class MyApp {
public:
    // Shows the frame and runs the event loop. `beforeTeardown` runs after the loop ends and
    // before any page is destroyed, so operations under way can be failed while their pages
    // still exist.
    int run(QApplication& app, shell::AppEnv& env, const std::function<void()>& afterFirstFrame,
            const std::function<void()>& beforeTeardown) {
        app::AppFrame frame(state_.build(), &env);
        if (afterFirstFrame) frame.afterFirstFrame(afterFirstFrame);
        frame.show();
        const int rc = app.exec();
        beforeTeardown();
        return rc;
    }

private:
    MyAppState state_;
};

int startClient(QApplication& app, const platform::PlatformFactories& factories,
                const shell::BuildSettings& settings,
                const std::function<void()>& afterFirstFrame) {
    chrome::Theme::apply(app);
    platform::PlatformServices platform = platform::registerPlatformServices(factories);
    http::CurlHttpClient http(http::TransferLimits{}, http::TlsSettings{settings.extraCaFile});
    pictures::PictureLoader pictures(http);
    shell::AppEnv env;
    env.settings = settings;
    env.services = service::ServiceEnv{&http, platform.tokenStore.get(), env.settings.apiBaseUrl,
                                       env.settings.imageBaseUrl};
    env.imagePicker = platform.imagePicker.get();
    env.pictures = &pictures;

    MyApp myApp;
    return myApp.run(app, env, afterFirstFrame, [&] {
        pictures.abortAll();  // first, so that it starts no fetch once the client is failing
        http.abortAll();
        platform.abortAll();
    });
}

}  // namespace delivery

// Tests build this file with their own main() and call startClient() with platform services of
// their own.
#ifndef DELIVERY_ENTRY_POINT_UNDER_TEST
int main(int argc, char* argv[]) {
    using namespace delivery;
    // The client takes no command line: Qt sees only the program name.
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("delivery-app"), nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("delivery-app"));
    QApplication::setApplicationVersion(QStringLiteral(DELIVERY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(DELIVERY_APP_ID));
    // The icon comes from the desktop's icon theme once the window shows: finding it reads the
    // theme's index files, which would hold up the first frame by a tenth of its time.
    return startClient(app, platform::PlatformFactories::native(), app::compiledInSettings(), [] {
        QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(DELIVERY_APP_ID)));
    });
}
#endif

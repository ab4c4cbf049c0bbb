// The client's start-up path, exactly as the entry point runs it, reporting the moment the
// images page is first painted and then quitting.

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/app_frame.h"
#include "providers/http/curl_http_client.h"
#include "providers/session/token_store.h"
#include "utils/chrome/theme.h"
#include "utils/platform/platform_services.h"
#include "utils/shell/app_env.h"
#include "utils/shell/page_frame.h"

using namespace delivery;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("delivery-app-bench"));
    chrome::Theme::apply(app);
    // Declared before env and frame, so it is destroyed after them: env keeps only raw pointers to
    // the token store and image picker owned here.
    platform::PlatformServices platform =
        platform::registerPlatformServices(platform::PlatformFactories::native());
    http::CurlHttpClient http;
    shell::AppEnv env;
    env.settings = shell::BuildSettings{"http://127.0.0.1:9", "http://127.0.0.1:9", QString()};
    env.services = service::ServiceEnv{&http, platform.tokenStore.get(), env.settings.apiBaseUrl,
                                       env.settings.imageBaseUrl};
    env.imagePicker = platform.imagePicker.get();

    app::AppFrame frame(app::FrameSettings::application(), &env);
    auto* page = qobject_cast<shell::PageFrame*>(frame.navigator()->topPage());
    // Registered before show, so the callback is in place when the first paint happens.
    page->afterFirstFrame([] {
        std::puts("first-frame");
        // Flushed at once so that a process timing this through a pipe sees the line now and not
        // at exit.
        std::fflush(stdout);
        // A zero timer queues the quit for a later turn of the event loop, letting this callback
        // return first.
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    frame.show();
    const int rc = app.exec();
    // Aborts run while the client, the services and the frame still exist.
    http.abortAll();
    platform.abortAll();
    return rc;
}

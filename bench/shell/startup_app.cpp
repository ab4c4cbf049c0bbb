// The client's start-up path, exactly as the entry point runs it, reporting the moment the
// images page is first painted and then quitting.

#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "app/app_frame.h"
#include "providers/curl_http_client.h"
#include "providers/token_store.h"
#include "utils/app_env.h"
#include "utils/page_frame.h"
#include "utils/platform_services.h"
#include "utils/theme.h"

using namespace delivery;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("delivery-app-bench"));
    Theme::apply(app);
    PlatformServices platform = registerPlatformServices(PlatformFactories::native());
    CurlHttpClient http;
    AppEnv env;
    env.settings = BuildSettings{"http://127.0.0.1:9", "http://127.0.0.1:9", QString()};
    env.services = ServiceEnv{&http, platform.tokenStore.get(), env.settings.apiBaseUrl,
                              env.settings.imageBaseUrl};
    env.imagePicker = platform.imagePicker.get();

    AppFrame frame(FrameSettings::application(), &env);
    auto* page = qobject_cast<PageFrame*>(frame.navigator()->topPage());
    page->afterFirstFrame([] {
        std::puts("first-frame");
        std::fflush(stdout);
        QTimer::singleShot(0, qApp, &QApplication::quit);
    });
    frame.show();
    const int rc = app.exec();
    http.abortAll();
    platform.abortAll();
    return rc;
}

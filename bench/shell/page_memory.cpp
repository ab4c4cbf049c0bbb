// Memory that each pushed page costs: pushes 200 pages through the drawer, cycling through the
// six routes, and reports the growth of the resident set per page.

#include <QApplication>
#include <QFile>
#include <QTest>
#include <cstdio>

#include "app/app_frame.h"
#include "client_env.h"
#include "memory_token_store.h"
#include "process_memory.h"
#include "providers/http/curl_http_client.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/shell/app_env.h"
#include "utils/shell/page_frame.h"

using namespace delivery;

namespace {

void pressDrawerButton(shell::AppNavigator* nav, const QString& label) {
    auto* frame = qobject_cast<shell::PageFrame*>(nav->topPage());
    frame->openDrawer();
    for (auto* b : frame->drawer()->findChildren<chrome::StyledButton*>()) {
        if (b->text() == label) b->click();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    chrome::Theme::apply(app);
    http::CurlHttpClient http;
    session::MemoryTokenStore store;
    shell::AppEnv env;
    // Nothing listens there: requests fail at once and pages stay as they open.
    env = testing::appEnv(&http, &store, "http://127.0.0.1:9");

    app::AppFrame frame(app::FrameSettings::application(), &env);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) return 1;
    QTest::qWait(200);

    const QStringList labels{"INICIO", "LOGIN", "PROVINCIAS", "REGISTRO", "BUSCADOR", "IMAGES"};
    const long before = bench::residentKb();
    constexpr int kPushes = 200;
    for (int i = 0; i < kPushes; ++i) {
        pressDrawerButton(frame.navigator(), labels[i % labels.size()]);
        QCoreApplication::processEvents();  // first frame and after-first-frame steps
    }
    QTest::qWait(500);
    const long after = bench::residentKb();
    std::printf("pages=%d rss_before_kb=%ld rss_after_kb=%ld peak_kb=%ld per_page_kb=%.1f\n",
                frame.navigator()->depth(), before, after, bench::peakResidentKb(),
                double(after - before) / kPushes);
    http.abortAll();
    store.abortAll();
    return 0;
}

#include "app_fixture.h"

#include <QTest>

#include "utils/shell/page_frame.h"

namespace delivery::testing {

AppFixture::AppFixture() {
    env.settings = shell::BuildSettings{server.baseUrl(), imageServer.baseUrl(), QString()};
    env.services =
        service::ServiceEnv{&http, &tokenStore, env.settings.apiBaseUrl, env.settings.imageBaseUrl};
    env.imagePicker = &imagePicker;
    env.pictures = &pictures;
}

AppFixture::~AppFixture() {
    // As at application exit: fail what is under way while the pages still exist.
    pictures.abortAll();
    http.abortAll();
    tokenStore.abortAll();
    frame.reset();
}

void AppFixture::start() {
    frame = std::make_unique<app::AppFrame>(app::FrameSettings::application(), &env);
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    settleTopPage();
}

void AppFixture::settleTopPage() {
    auto* page = qobject_cast<shell::PageFrame*>(topPage());
    if (!page) page = topPage()->findChild<shell::PageFrame*>();
    QVERIFY(page);
    QVERIFY(QTest::qWaitFor([&] { return page->firstFrameShown(); }));
    QCoreApplication::processEvents();  // the after-first-frame steps
}

}  // namespace delivery::testing

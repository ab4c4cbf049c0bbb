/*
 * Wires the client to fake servers and an in-memory token store, shows its window and, on
 * destruction, aborts pending work before the window goes.
 */
#include "app_fixture.h"
#include "client_env.h"

#include <QTest>

#include "page_harness.h"
#include "utils/shell/page_frame.h"

namespace delivery::testing {

AppFixture::AppFixture() {
    env = appEnv(&http, &tokenStore, server.baseUrl(), imageServer.baseUrl());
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
    // The top page may contain the PageFrame instead of being one; if neither holds, settle() gets
    // null and returns false.
    if (!page) page = topPage()->findChild<shell::PageFrame*>();
    QVERIFY(settle(page));
}

}  // namespace delivery::testing

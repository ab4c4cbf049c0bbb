#include "territory_fixture.h"

#include <QLabel>
#include <QTest>

#include "pages/inicio/inicio.h"
#include "pages/provincias/provincias.h"

namespace delivery::testing {

TerritoryFixture::TerritoryFixture() {
    env.settings = shell::BuildSettings{server.baseUrl(), server.baseUrl(), QString()};
    env.services = service::ServiceEnv{&http, &tokenStore, server.baseUrl(), server.baseUrl()};
    shell::RouteTable routes{
        {QStringLiteral("inicio"),
         [](const shell::PageContext& c) -> QWidget* { return new Inicio(c); }},
        {QStringLiteral("provincias"),
         [](const shell::PageContext& c) -> QWidget* { return new Provincias(c); }},
        {QStringLiteral("login"),
         [this](const shell::PageContext& c) -> QWidget* {
             loginArgs.append(c.args);
             return new QLabel(QStringLiteral("login"));
         }},
    };
    navigator = std::make_unique<shell::AppNavigator>(std::move(routes), &env);
    navigator->resize(800, 900);
    navigator->show();
}

TerritoryFixture::~TerritoryFixture() {
    // As at application exit: fail what is under way while the pages still exist.
    http.abortAll();
    tokenStore.abortAll();
    navigator.reset();
}

void TerritoryFixture::waitForFirstFrame(shell::PageFrame* page) {
    QVERIFY(page);
    QVERIFY(QTest::qWaitForWindowExposed(navigator.get()));
    QVERIFY(QTest::qWaitFor([&] { return page->firstFrameShown(); }));
    QCoreApplication::processEvents();  // the after-first-frame steps
}

}  // namespace delivery::testing

/*
 * Wires one navigator to the fixture's own client, token store and server, and takes it down in a
 * fixed order. The navigator holds the address of env, so it is built after env and destroyed
 * first.
 */
#include "territory_fixture.h"
#include "client_env.h"

#include <QLabel>
#include <QTest>

#include "page_harness.h"
#include "pages/inicio/inicio.h"
#include "pages/provincias/provincias.h"

namespace delivery::testing {

TerritoryFixture::TerritoryFixture() {
    env = appEnv(&http, &tokenStore, server.baseUrl());
    shell::RouteTable routes{
        {QStringLiteral("inicio"),
         [](const shell::PageContext& c) -> QWidget* { return new Inicio(c); }},
        {QStringLiteral("provincias"),
         [](const shell::PageContext& c) -> QWidget* { return new Provincias(c); }},
        {QStringLiteral("login"),
         [this](const shell::PageContext& c) -> QWidget* {
             // An absent argument is recorded too, as an empty optional.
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

// QVERIFY returns from the function it stands in without a value, so open(), which returns a page,
// cannot hold it.
void TerritoryFixture::waitForFirstFrame(shell::PageFrame* page) { QVERIFY(settle(page)); }

}  // namespace delivery::testing

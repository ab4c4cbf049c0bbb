#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "fake_http_server.h"
#include "providers/curl_http_client.h"
#include "providers/memory_token_store.h"
#include "utils/app_env.h"
#include "utils/navigator.h"
#include "utils/page_frame.h"

namespace delivery::testing {

// The territory pages on a navigation stack of their own, wired to a scripted server and an
// in-memory token store. "login" stands for the login page: it records the arguments each
// pushed login page was created with.
class TerritoryFixture {
public:
    TerritoryFixture();
    ~TerritoryFixture();

    // Pushes the route, shows it and waits until its after-first-frame steps have run.
    template <typename Page>
    Page* open(const QString& route) {
        navigator->pushNamed(route);
        auto* page = qobject_cast<Page*>(navigator->topPage());
        waitForFirstFrame(page);
        return page;
    }

    FakeHttpServer server;
    CurlHttpClient http;
    MemoryTokenStore tokenStore;
    AppEnv env;
    std::unique_ptr<AppNavigator> navigator;
    // The arguments of every login page pushed so far, in order.
    QList<std::optional<RouteArgs>> loginArgs;

private:
    void waitForFirstFrame(PageFrame* page);
};

}  // namespace delivery::testing

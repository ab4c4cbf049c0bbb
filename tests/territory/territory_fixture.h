#pragma once

#include <QList>
#include <memory>
#include <optional>

#include "fake_http_server.h"
#include "memory_token_store.h"
#include "providers/http/curl_http_client.h"
#include "utils/shell/app_env.h"
#include "utils/shell/navigator.h"
#include "utils/shell/page_frame.h"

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
    http::CurlHttpClient http;
    session::MemoryTokenStore tokenStore;
    shell::AppEnv env;
    std::unique_ptr<shell::AppNavigator> navigator;
    // The arguments of every login page pushed so far, in order.
    QList<std::optional<navigation::RouteArgs>> loginArgs;

private:
    void waitForFirstFrame(shell::PageFrame* page);
};

}  // namespace delivery::testing

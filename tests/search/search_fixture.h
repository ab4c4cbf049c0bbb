#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>

#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "page_harness.h"
#include "pages/buscador/buscador.h"
#include "pages/buscador/hit_list.h"
#include "pages/buscador/hit_list_model.h"
#include "providers/http/curl_http_client.h"
#include "recording_navigation.h"
#include "test_support.h"
#include "utils/chrome/styled_button.h"
#include "utils/shell/app_env.h"

namespace delivery::testing {

// One search page on its own, wired to a scripted API server and an in-memory token store.
class SearchFixture {
public:
    SearchFixture() { env = appEnv(&http, &tokenStore, server.baseUrl()); }
    ~SearchFixture() {
        http.abortAll();
        tokenStore.abortAll();
        page.reset();
    }

    // Builds the page as the route table does, shows it and waits for its first frame.
    Buscador* open() {
        page = openPage<Buscador>(env, navigation, {600, 700});
        return page.get();
    }

    QLineEdit* field() const { return page->findChild<QLineEdit*>("busqueda"); }
    chrome::StyledButton* button() const {
        return page->findChild<chrome::StyledButton*>("buttonPage");
    }
    QLabel* emptyText() const { return page->findChild<QLabel*>("sinResultados"); }
    HitList* hitList() const { return page->findChild<HitList*>("resultados"); }

    void press() const { QTest::mouseClick(button(), Qt::LeftButton); }

    // Presses "BUSCAR", answers with `reply` and waits until the page has stored it.
    void search(const QByteArray& reply) {
        const int before = server.requests().size();
        server.enqueue(FakeHttpServer::Reply::json(reply));
        const auto* previous = page->state().resultadosList().get();
        press();
        QVERIFY(server.waitForRequests(before + 1));
        QVERIFY(QTest::qWaitFor([&] { return page->state().resultadosList().get() != previous; }));
    }

    // What the user sees: the rows' texts, or "sin resultados" alone.
    QStringList shownRows() const {
        if (emptyText()->isVisible()) {
            return hitList()->isVisible() ? QStringList{"BOTH SHOWN"}
                                          : QStringList{emptyText()->text()};
        }
        QStringList rows;
        const auto* model = hitList()->hitModel();
        for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i).data().toString();
        return rows;
    }

    // Trace lines go here rather than to the test's output; tests may read them.
    TraceRecorder trace;
    FakeHttpServer server;
    http::CurlHttpClient http;
    session::MemoryTokenStore tokenStore;
    RecordingNavigation navigation;
    shell::AppEnv env;
    std::unique_ptr<Buscador> page;
};

}  // namespace delivery::testing

// The home page with Spain's catalogue (52 states, 8,131 towns):
//  (a) from the "/getstates" reply bytes to the first painted frame of the states list, and the
//      memory that costs;
//  (b) one "BUSCAR" press for "a" (7,003 results) from the press to the painted result list,
//      next to the bare lower-case-and-contains scan over the same names.
// Run with QT_QPA_PLATFORM=offscreen, or on a display.

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <cstdio>

#include "bench_support.h"
#include "client_env.h"
#include "memory_token_store.h"
#include "pages/inicio/inicio.h"
#include "pages/inicio/town_filter.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/shell/app_env.h"
#include "utils/shell/navigator.h"
#include "utils/widgets/full_height_views.h"

using namespace delivery;
using namespace delivery::bench;

namespace {

constexpr int kPages = 8;
constexpr int kPresses = 25;

Inicio* openHomePage(shell::AppNavigator& navigator) {
    navigator.pushNamed(QStringLiteral("inicio"));
    auto* page = qobject_cast<Inicio*>(navigator.topPage());
    while (!page->firstFrameShown()) QCoreApplication::processEvents();
    QTest::qWait(100);  // the first-frame steps; the catalogue request fails at once
    return page;
}

// Decodes the reply as the service does and stores the list as the page does; yields the
// milliseconds to the painted states list.
double replyToPaintedStates(Inicio* page, const http::HttpResponse& reply, double* decodeMs,
                            double* storeMs) {
    QElapsedTimer clock;
    clock.start();
    const Json decoded = http::decodeReplyJson(reply);
    if (!service::isAccepted(decoded)) qFatal("refused");
    Json states = service::objectListPayload(decoded, "states");
    *decodeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    page->state().setEstados(std::move(states));
    *storeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6 - *decodeMs;
    auto* tree = page->findChild<widgets::FullHeightTreeView*>(QStringLiteral("estados"));
    return msUntilPainted(tree->viewport(), clock);
}

int bareScan(const Json& states, const QString& query) {
    const QString needle = query.toLower();
    int found = 0;
    for (const Json& state : states) {
        for (const Json& town : state["towns"]) {
            if (QString::fromStdString(town["nombre"].get_ref<const std::string&>())
                    .toLower()
                    .contains(needle)) {
                ++found;
            }
        }
    }
    return found;
}

template <typename F>
double msOf(F&& work) {
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    chrome::Theme::apply(app);
    std::size_t traceBytes = 0;
    trace::Capture quiet([&](trace::Channel, std::string_view text) { traceBytes += text.size(); });

    http::CurlHttpClient http;
    session::MemoryTokenStore store;
    shell::AppEnv env;
    env = testing::appEnv(&http, &store, "http://127.0.0.1:9");
    shell::AppNavigator navigator(
        {{QStringLiteral("inicio"),
          [](const shell::PageContext& c) -> QWidget* { return new Inicio(c); }}},
        &env);
    navigator.resize(800, 900);
    navigator.show();
    if (!QTest::qWaitForWindowExposed(&navigator)) return 1;

    http::HttpResponse reply;
    reply.status = 200;
    reply.headers.set("Content-Type", "application/json; charset=utf-8");
    reply.body = realStatesReplyBody();

    // (a) The first page gives the memory figures; every page gives a time.
    std::vector<double> firstPaint, decode, storing;
    Inicio* page = openHomePage(navigator);
    const long rssBefore = residentKb();
    const long peakBefore = peakResidentKb();
    double decodeMs = 0, storeMs = 0;
    firstPaint.push_back(replyToPaintedStates(page, reply, &decodeMs, &storeMs));
    decode.push_back(decodeMs);
    storing.push_back(storeMs);
    QTest::qWait(50);
    const long rssAfter = residentKb();
    const long peakAfter = peakResidentKb();
    for (int i = 1; i < kPages; ++i) {
        page = openHomePage(navigator);
        firstPaint.push_back(replyToPaintedStates(page, reply, &decodeMs, &storeMs));
        decode.push_back(decodeMs);
        storing.push_back(storeMs);
    }

    // (b) Presses on the top page, each next to the bare scan and to the filter alone.
    page->findChild<QLineEdit*>(QStringLiteral("buscar"))->setText(QStringLiteral("a"));
    auto* buscar = page->findChild<chrome::StyledButton*>(QStringLiteral("buttonPage"));
    const Json& states = page->state().estados();
    std::vector<double> press, scan, filter, traceLine;
    int scanned = 0;
    for (int i = 0; i < kPresses; ++i) {
        QElapsedTimer clock;
        clock.start();
        buscar->click();
        auto* results = page->findChild<widgets::FullHeightListView*>(QStringLiteral("resultados"));
        press.push_back(msUntilPainted(results->viewport(), clock));
        scan.push_back(msOf([&] { scanned = bareScan(states, QStringLiteral("a")); }));
        filter.push_back(msOf([&] { findTowns(states, QStringLiteral("a")); }));
        traceLine.push_back(msOf([&] { trace::line(json::textForm(page->state().resultados())); }));
        QTest::qWait(20);
    }

    std::printf("platform=%s, load average %s\n", qPrintable(QGuiApplication::platformName()),
                loadAverage().c_str());
    std::printf(
        "(a) reply -> painted states: best %.2f ms, median %.2f ms (n=%d); decode, "
        "parse and envelope: best %.2f, median %.2f\n",
        best(firstPaint), median(firstPaint), kPages, best(decode), median(decode));
    std::printf("(a) parts, best: storing the list and building the states view %.2f ms\n",
                best(storing));
    std::printf(
        "(a) memory: resident %+ld KiB for the first page (%ld -> %ld), peak %ld -> %ld "
        "KiB\n",
        rssAfter - rssBefore, rssBefore, rssAfter, peakBefore, peakAfter);
    std::printf(
        "(b) press 'a' -> painted results (%zu rows): best %.2f ms, median %.2f ms, "
        "worst %.2f (n=%d)\n",
        page->state().resultados().size(), best(press), median(press),
        *std::max_element(press.begin(), press.end()), kPresses);
    std::printf(
        "(b) bare scan (%d matches): best %.2f ms, median %.2f ms; press / scan: best "
        "%.2f, median %.2f\n",
        scanned, best(scan), median(scan), best(press) / best(scan), median(press) / median(scan));
    std::printf("(b) parts, best: filter with its result rows %.2f ms, trace line %.2f ms\n",
                best(filter), best(traceLine));
    http.abortAll();
    store.abortAll();
    return traceBytes > 0 ? 0 : 1;
}

// The home page with Spain's catalogue (52 states, 8,131 towns; `--catalogue-copies=10` for
// ten times as many), each figure next to a plain Qt baseline doing the same work, run by run
// in turn so that the machine's load falls on both alike:
//  (a) from the "/getstates" reply bytes to the first painted frame of the states list, against
//      QJsonDocument's parse of the same bytes shown by a QTreeView over a QStandardItemModel;
//  (b) one "BUSCAR" press for "a" from the press to the painted result list, against a
//      QListView over a QStringListModel filled with the same rows by the same lower-case and
//      contains test over the town names the baseline read from its parse.
// Each run of either also gives the longest stretch the UI thread went without turning its
// event loop, from the start of the run to 30 ms after the paint. The client's press includes
// composing the search's trace line (every town found) and handing it over; here it is counted
// instead of written, as the application hands it to its writer thread without copying it.
// Run with QT_QPA_PLATFORM=offscreen, or on a display.
// For a profiler, `--profile-states=N` and `--profile-press=N` run only the client's side of
// (a) or (b) N times and print its median.

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>
#include <cstring>

#include "bench_support.h"
#include "client_env.h"
#include "memory_token_store.h"
#include "pages/inicio/inicio.h"
#include "pages/inicio/town_filter.h"
#include "providers/http/curl_http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"
#include "stall_meter.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/shell/app_env.h"
#include "utils/shell/navigator.h"
#include "utils/widgets/full_height_views.h"

using namespace delivery;
using namespace delivery::bench;

namespace {

struct Series {
    std::vector<double> ms, stall;
    void print(const char* name) const {
        std::printf("  %-34s best %7.2f  median %7.2f  p99 %7.2f ms;  longest stall %6.2f ms\n",
                    name, best(ms), median(ms), p99(ms),
                    *std::max_element(stall.begin(), stall.end()));
    }
};

http::HttpResponse catalogueReply(int copies) {
    http::HttpResponse reply;
    reply.status = 200;
    reply.headers.set("Content-Type", "application/json; charset=utf-8");
    // As the HTTP client hands bodies over: with room behind the end for the JSON reader.
    const std::string body = realStatesReplyBody(copies);
    reply.body.reserve(body.size() + 64);
    reply.body.append(body);
    return reply;
}

// ---- The client ----

Inicio* openHomePage(shell::AppNavigator& navigator) {
    if (QWidget* old = navigator.topPage()) {
        navigator.removeWidget(old);
        delete old;
    }
    navigator.pushNamed(QStringLiteral("inicio"));
    auto* page = qobject_cast<Inicio*>(navigator.topPage());
    while (!page->firstFrameShown()) QCoreApplication::processEvents();
    QTest::qWait(50);  // the first-frame steps; the catalogue request fails at once
    return page;
}

// Decodes the reply as the service does and stores the list as the page does.
double clientStates(Inicio* page, const http::HttpResponse& reply, StallMeter& stalls,
                    double* decodeMs) {
    stalls.reset();
    QElapsedTimer clock;
    clock.start();
    const json::Document decoded = http::decodeReplyDocument(reply);
    if (!service::isAccepted(decoded.root())) qFatal("refused");
    json::Document states = service::objectListPayload(decoded, "states");
    *decodeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    page->state().setEstados(std::move(states));
    auto* tree = page->findChild<widgets::FullHeightTreeView*>(QStringLiteral("estados"));
    return msUntilPainted(tree->viewport(), clock);
}

double clientPress(Inicio* page, StallMeter& stalls) {
    auto* buscar = page->findChild<chrome::StyledButton*>(QStringLiteral("buttonPage"));
    stalls.reset();
    QElapsedTimer clock;
    clock.start();
    buscar->click();
    auto* results = page->findChild<widgets::FullHeightListView*>(QStringLiteral("resultados"));
    return msUntilPainted(results->viewport(), clock);
}

// ---- The plain Qt baseline ----

struct Town {
    QString state, name;
};

class Baseline {
public:
    Baseline() {
        window_.resize(800, 900);
        auto* column = new QVBoxLayout(&window_);
        list_ = new QListView;
        list_->setUniformItemSizes(true);
        list_->setModel(&rows_);
        column->addWidget(list_);
        window_.show();
        if (!QTest::qWaitForWindowExposed(&window_)) qFatal("no window");
    }

    double states(const std::string& body, StallMeter& stalls) {
        delete tree_;
        tree_ = nullptr;
        towns_.clear();
        QTest::qWait(20);
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
        auto* model = new QStandardItemModel;
        const QJsonArray states = doc.object().value(QLatin1String("states")).toArray();
        for (const QJsonValue& s : states) {
            const QJsonObject state = s.toObject();
            const QString stateName = state.value(QLatin1String("nombre")).toString();
            auto* row = new QStandardItem(stateName);
            row->setEditable(false);
            for (const QJsonValue& t : state.value(QLatin1String("towns")).toArray()) {
                const QString town = t.toObject().value(QLatin1String("nombre")).toString();
                auto* child = new QStandardItem(town);
                child->setEditable(false);
                row->appendRow(child);
                towns_.push_back({stateName, town});
            }
            model->appendRow(row);
        }
        tree_ = new QTreeView;
        tree_->setHeaderHidden(true);
        tree_->setUniformRowHeights(true);
        tree_->setModel(model);
        model->setParent(tree_);
        window_.layout()->addWidget(tree_);
        return msUntilPainted(tree_->viewport(), clock);
    }

    double press(const QString& query, StallMeter& stalls) {
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        const QString needle = query.toLower();
        QStringList found;
        for (const Town& town : towns_) {
            if (town.name.toLower().contains(needle)) {
                found.append(town.state + QStringLiteral(" : ") + town.name);
            }
        }
        rows_.setStringList(found);
        return msUntilPainted(list_->viewport(), clock);
    }

private:
    QWidget window_;
    QListView* list_ = nullptr;
    QStringListModel rows_;
    QTreeView* tree_ = nullptr;
    std::vector<Town> towns_;
};

int argValue(int argc, char** argv, const char* name, int fallback) {
    const std::size_t n = std::strlen(name);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], name, n) == 0 && argv[i][n] == '=')
            return std::atoi(argv[i] + n + 1);
    }
    return fallback;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    chrome::Theme::apply(app);
    const int copies = argValue(argc, argv, "--catalogue-copies", 1);
    const int runs = argValue(argc, argv, "--runs", 50);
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
    Baseline baseline;
    StallMeter stalls;

    const http::HttpResponse reply = catalogueReply(copies);
    const QString query = QStringLiteral("a");
    const std::string load = loadAverage();
    if (const int n = argValue(argc, argv, "--profile-states", 0)) {
        std::vector<double> v, dv;
        for (int i = 0; i < n; ++i) {
            Inicio* p = openHomePage(navigator);
            double d = 0;
            v.push_back(clientStates(p, reply, stalls, &d));
            dv.push_back(d);
        }
        std::printf("states: median %.2f ms, of which decoding %.2f ms\n", median(v), median(dv));
        return 0;
    }
    if (const int n = argValue(argc, argv, "--profile-press", 0)) {
        Inicio* p = openHomePage(navigator);
        double d = 0;
        clientStates(p, reply, stalls, &d);
        p->findChild<QLineEdit*>(QStringLiteral("buscar"))->setText(query);
        std::vector<double> v;
        for (int i = 0; i < n; ++i) {
            QTest::qWait(20);
            v.push_back(clientPress(p, stalls));
        }
        std::printf("press: median %.2f ms\n", median(v));
        return 0;
    }

    // (a) Every run opens a fresh page and a fresh baseline tree; they take turns going first.
    Series ours, theirs;
    std::vector<double> decode;
    Inicio* page = nullptr;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            if ((side + i) % 2 == 0) {
                page = openHomePage(navigator);
                double decodeMs = 0;
                ours.ms.push_back(clientStates(page, reply, stalls, &decodeMs));
                runEventLoopFor(30);  // what follows the paint counts as a stall too
                ours.stall.push_back(stalls.longestMs());
                decode.push_back(decodeMs);
            } else {
                theirs.ms.push_back(baseline.states(reply.body, stalls));
                runEventLoopFor(30);
                theirs.stall.push_back(stalls.longestMs());
            }
        }
    }

    // (b) Presses on the last page and on the baseline's list, in turn.
    page->findChild<QLineEdit*>(QStringLiteral("buscar"))->setText(query);
    Series press, plainPress;
    std::vector<double> filter;
    for (int i = 0; i < runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            QTest::qWait(20);
            if ((side + i) % 2 == 0) {
                press.ms.push_back(clientPress(page, stalls));
                runEventLoopFor(30);  // what follows the paint counts as a stall too
                press.stall.push_back(stalls.longestMs());
            } else {
                plainPress.ms.push_back(baseline.press(query, stalls));
                runEventLoopFor(30);
                plainPress.stall.push_back(stalls.longestMs());
            }
        }
    }
    std::vector<double> indexing;
    for (int i = 0; i < 10; ++i) {
        QElapsedTimer clock;
        clock.start();
        const TownIndex index(page->state().estados());
        indexing.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        clock.restart();
        index.find(query);
        filter.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }

    std::printf(
        "platform=%s, load average %s before, %s after; %d states, %zu results for \"a\"; "
        "%d runs each, interleaved\n",
        qPrintable(QGuiApplication::platformName()), load.c_str(), loadAverage().c_str(),
        static_cast<int>(page->state().estados().size()), page->state().resultados().size(), runs);
    std::printf("(a) reply bytes -> painted states list\n");
    ours.print("client");
    theirs.print("QJsonDocument + QTreeView (baseline)");
    std::printf("  ratio of medians %.2f; client's decode, parse and envelope: median %.2f ms\n",
                median(ours.ms) / median(theirs.ms), median(decode));
    std::printf("(b) press \"BUSCAR\" -> painted results\n");
    press.print("client");
    plainPress.print("QStringListModel + QListView (base.)");
    std::printf(
        "  ratio of medians %.2f; client's search alone: median %.2f ms; lower-casing the "
        "town names, once per catalogue on a thread of its own: median %.2f ms\n",
        median(press.ms) / median(plainPress.ms), median(filter), median(indexing));
    http.abortAll();
    store.abortAll();
    return traceBytes > 0 ? 0 : 1;
}

// The home page with Spain's catalogue (52 states, 8,131 towns; `--catalogue-copies=10` for
// ten times as many), each figure next to a plain Qt baseline doing the same work, run by run
// in turn so that the machine's load falls on both alike. Every view is made and shown before
// its clock starts, and each side's first run is discarded (fonts, glyphs and styles first
// used), so that both are timed warm:
//  (a) from the "/getstates" reply bytes to the painted states list. Client: a home page that
//      already shows a catalogue (its list view made) is given the reply, decoded as the
//      service decodes it and stored as the page stores it. Baseline: QJsonDocument's parse of
//      the same bytes into a QStandardItemModel set on a QTreeView shown before the clock.
//      Also given: the client's new page, whose list view is made within the clock.
//  (b) one "BUSCAR" press for "a" from the press to the painted result list. Baseline: a
//      QListView over a QStringListModel set to the rows "provincia : municipio" of the towns
//      whose name contains the query, compared against the names lower-cased once per
//      catalogue (outside the clock), as a plain program would keep them.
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
    void add(double runMs, double stallMs) {
        ms.push_back(runMs);
        stall.push_back(stallMs);
    }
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

json::Document decodedStates(const http::HttpResponse& reply) {
    const json::Document decoded = http::decodeReplyDocument(reply);
    if (!service::isAccepted(decoded.root())) qFatal("refused");
    return service::objectListPayload(decoded, "states");
}

// Decodes the reply as the service does and stores the list as the page does.
double clientStates(Inicio* page, const http::HttpResponse& reply, StallMeter& stalls,
                    double* decodeMs) {
    stalls.reset();
    QElapsedTimer clock;
    clock.start();
    json::Document states = decodedStates(reply);
    *decodeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    page->state().setEstados(std::move(states));
    auto* tree = page->findChild<widgets::FullHeightTreeView*>(QStringLiteral("estados"));
    return msUntilPainted(tree->viewport(), clock);
}

// A new home page that already shows the catalogue, its town index made: what the baseline's
// shown tree view stands for.
Inicio* openShowingCatalogue(shell::AppNavigator& navigator, const http::HttpResponse& reply) {
    Inicio* page = openHomePage(navigator);
    page->state().setEstados(decodedStates(reply));
    auto* tree = page->findChild<widgets::FullHeightTreeView*>(QStringLiteral("estados"));
    QElapsedTimer clock;
    clock.start();
    msUntilPainted(tree->viewport(), clock);
    runEventLoopFor(150);  // the town index, on a thread of its own
    return page;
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
    QString state, name, lowered;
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
        tree_ = new QTreeView;
        tree_->setHeaderHidden(true);
        tree_->setUniformRowHeights(true);
        column->addWidget(tree_);
        window_.show();
        if (!QTest::qWaitForWindowExposed(&window_)) qFatal("no window");
    }

    double states(const std::string& body, StallMeter& stalls) {
        tree_->setModel(nullptr);
        delete model_;
        model_ = nullptr;
        towns_.clear();
        QTest::qWait(20);
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        const QJsonDocument doc = QJsonDocument::fromJson(
            QByteArray::fromRawData(body.data(), static_cast<qsizetype>(body.size())));
        model_ = new QStandardItemModel(tree_);
        const QJsonArray states = doc.object().value(QLatin1String("states")).toArray();
        for (const QJsonValue& s : states) {
            const QJsonObject state = s.toObject();
            auto* row = new QStandardItem(state.value(QLatin1String("nombre")).toString());
            row->setEditable(false);
            for (const QJsonValue& t : state.value(QLatin1String("towns")).toArray()) {
                auto* child =
                    new QStandardItem(t.toObject().value(QLatin1String("nombre")).toString());
                child->setEditable(false);
                row->appendRow(child);
            }
            model_->appendRow(row);
        }
        tree_->setModel(model_);
        const double ms = msUntilPainted(tree_->viewport(), clock);
        prepareTowns();
        return ms;
    }

    double press(const QString& query, StallMeter& stalls) {
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        const QString needle = query.toLower();
        QStringList found;
        for (const Town& town : towns_) {
            if (town.lowered.contains(needle)) {
                found.append(town.state + QStringLiteral(" : ") + town.name);
            }
        }
        rows_.setStringList(found);
        return msUntilPainted(list_->viewport(), clock);
    }

private:
    // The towns with their names lower-cased, once per catalogue, for the presses.
    void prepareTowns() {
        for (int s = 0; s < model_->rowCount(); ++s) {
            const QStandardItem* state = model_->item(s);
            for (int t = 0; t < state->rowCount(); ++t) {
                const QString name = state->child(t)->text();
                towns_.push_back({state->text(), name, name.toLower()});
            }
        }
    }

    QWidget window_;
    QListView* list_ = nullptr;
    QStringListModel rows_;
    QTreeView* tree_ = nullptr;
    QStandardItemModel* model_ = nullptr;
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

    // (a) Every run gives the catalogue to a page that shows one and to the baseline's shown
    // tree; they take turns going first. A new page (its list view made within the clock) runs
    // beside them. The first round is discarded.
    Series ours, theirs, fresh;
    std::vector<double> decode;
    Inicio* page = nullptr;
    for (int i = 0; i <= runs; ++i) {
        for (int side = 0; side < 3; ++side) {
            double decodeMs = 0;
            switch ((side + i) % 3) {
                case 0: {
                    page = openShowingCatalogue(navigator, reply);
                    const double ms = clientStates(page, reply, stalls, &decodeMs);
                    runEventLoopFor(30);  // what follows the paint counts as a stall too
                    if (i > 0) ours.add(ms, stalls.longestMs()), decode.push_back(decodeMs);
                    break;
                }
                case 1: {
                    const double ms = baseline.states(reply.body, stalls);
                    runEventLoopFor(30);
                    if (i > 0) theirs.add(ms, stalls.longestMs());
                    break;
                }
                default: {
                    page = openHomePage(navigator);
                    const double ms = clientStates(page, reply, stalls, &decodeMs);
                    runEventLoopFor(30);
                    if (i > 0) fresh.add(ms, stalls.longestMs());
                    break;
                }
            }
        }
    }
    runEventLoopFor(150);  // the last page's town index

    // (b) Presses on the last page and on the baseline's list, in turn; the first of each is
    // discarded.
    page->findChild<QLineEdit*>(QStringLiteral("buscar"))->setText(query);
    Series press, plainPress;
    for (int i = 0; i <= runs; ++i) {
        for (int side = 0; side < 2; ++side) {
            QTest::qWait(20);
            if ((side + i) % 2 == 0) {
                const double ms = clientPress(page, stalls);
                runEventLoopFor(30);  // what follows the paint counts as a stall too
                if (i > 0) press.add(ms, stalls.longestMs());
            } else {
                const double ms = baseline.press(query, stalls);
                runEventLoopFor(30);
                if (i > 0) plainPress.add(ms, stalls.longestMs());
            }
        }
    }
    std::vector<double> filter;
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
    fresh.print("client, new page (view made)");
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

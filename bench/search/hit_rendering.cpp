// Time from a reply of 10,000 hits to painted rows, and the peak memory it takes, for the
// search page's list and for the same hits shown in a plain QListView over a QStringListModel,
// both showing each hit's whole text wrapped to the row with its line breaks.
// Each measurement runs in a fresh process, the kinds taking turns, so none inherits another's
// caches or heap: all are timed cold. The baseline's view is made when the hits are stored, the
// least Qt has to do; a plain view made and shown before the press is given beside it.
//
//   bench-hit-rendering [runs]         runs both kinds `runs` times (default 5), prints a table
//   bench-hit-rendering --child KIND   one measurement; KIND is "list", "plain" or "plain-shown"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QProcess>
#include <QStringListModel>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "canned_reply.h"
#include "client_env.h"
#include "memory_token_store.h"
#include "pages/buscador/buscador.h"
#include "pages/buscador/hit_list.h"
#include "paint_watch.h"
#include "process_memory.h"
#include "providers/trace/trace.h"
#include "recording_navigation.h"
#include "utils/chrome/theme.h"
#include "utils/shell/app_env.h"

using namespace delivery;
using bench::PaintWatch;
using bench::resetPeakMemory;

namespace {

constexpr int kHits = 10000;

void spinUntil(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Puts a plain QListView over a QStringListModel in place of the page's list, wrapping each
// text (a row as tall as its lines, as the page's): what a list of whole texts costs in Qt.
QStringListModel* addPlainList(Buscador& page, PaintWatch& watch) {
    auto* list = page.findChild<HitList*>(QStringLiteral("resultados"));
    list->hide();
    auto* plain = new QListView;
    plain->setWordWrap(true);
    plain->setResizeMode(QListView::Adjust);
    auto* model = new QStringListModel(plain);
    plain->setModel(model);
    plain->setMinimumHeight(list->height());
    plain->viewport()->installEventFilter(&watch);
    auto* body = static_cast<QVBoxLayout*>(page.body()->layout());
    body->insertWidget(body->indexOf(list), plain);
    return model;
}

// The hits' texts into the plain list's model.
void fillPlainList(Buscador& page, QStringListModel* model) {
    QStringList texts;
    texts.reserve(static_cast<qsizetype>(page.state().resultados().size()));
    for (const Json& hit : page.state().resultados()) {
        texts.append(json::qstr(hit["doc"].get<std::string>()));
    }
    model->setStringList(texts);
}

int runChild(const QString& kind, int argc, char** argv) {
    QApplication app(argc, argv);
    chrome::Theme::apply(app);
    bench::CannedHttpClient http(bench::searchReplyBody(kHits));
    session::MemoryTokenStore store;
    store.value = QStringLiteral("token");
    shell::AppEnv env;
    env.services = testing::serviceEnv(&http, &store, "http://bench.invalid");
    testing::RecordingNavigation navigation;
    // The service writes the whole list as a trace line; count it rather than print it.
    std::size_t tracedBytes = 0;
    trace::Capture capture(
        [&](trace::Channel, std::string_view text) { tracedBytes += text.size(); });

    Buscador page(shell::PageContext{&env, &navigation, std::nullopt});
    page.resize(800, 900);
    page.show();
    spinUntil([&] { return page.firstFrameShown(); });
    QCoreApplication::processEvents();

    PaintWatch watch;
    QStringListModel* shownPlain = nullptr;
    if (kind == QLatin1String("plain-shown")) {
        // Made and shown before the clock, then filled: a shown view lays its wrapped rows out
        // again when its scroll bar comes, which costs Qt more than making the view with them.
        shownPlain = addPlainList(page, watch);
        spinUntil([&] { return page.findChild<QListView*>() != nullptr; });
        QCoreApplication::processEvents();
    } else if (kind == QLatin1String("list")) {
        page.findChild<HitList*>(QStringLiteral("resultados"))
            ->viewport()
            ->installEventFilter(&watch);
    }
    QElapsedTimer clock;
    qint64 storedNs = -1;
    QObject::connect(&page.state(), &BuscadorState::changed, &page, [&] {
        if (page.state().resultados().empty() || storedNs >= 0) return;
        storedNs = clock.nsecsElapsed();
        if (kind == QLatin1String("plain")) fillPlainList(page, addPlainList(page, watch));
        if (shownPlain) fillPlainList(page, shownPlain);
    });

    const long residentBefore = bench::residentKb();
    resetPeakMemory();
    clock.start();
    page.state().buscar();
    spinUntil([&] { return watch.painted; });
    const qint64 paintedNs = clock.nsecsElapsed();
    const long peak = bench::peakResidentKb();

    std::printf("RESULT %s %.2f %.2f %ld %zu\n", qPrintable(kind), paintedNs / 1e6,
                (paintedNs - storedNs) / 1e6, peak - residentBefore, tracedBytes);
    return 0;
}

struct Sample {
    double totalMs = 0, displayMs = 0;
    long peakKb = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

Sample measure(const QString& program, const QString& kind) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("QT_QPA_PLATFORM"))) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }
    child.setProcessEnvironment(environment);
    child.start(program, {QStringLiteral("--child"), kind});
    child.waitForFinished(-1);
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 6 && f[0] == "RESULT")
            return {f[2].toDouble(), f[3].toDouble(), f[4].toLong()};
    }
    qFatal("child %s failed: %s", qPrintable(kind), child.readAllStandardError().constData());
}

int runAll(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QStringList kinds{QStringLiteral("list"), QStringLiteral("plain"),
                            QStringLiteral("plain-shown")};
    std::map<QString, std::vector<Sample>> samples;
    for (int run = 0; run < runs; ++run) {
        for (const QString& kind : kinds)
            samples[kind].push_back(measure(app.applicationFilePath(), kind));
    }
    std::map<QString, Sample> med;
    for (const QString& kind : kinds) {
        std::vector<double> total, display, peak;
        for (const Sample& s : samples[kind]) {
            total.push_back(s.totalMs);
            display.push_back(s.displayMs);
            peak.push_back(double(s.peakKb));
        }
        med[kind] = {median(total), median(display), long(median(peak))};
    }
    const Sample& base = med[QStringLiteral("plain")];
    std::printf("%d hits, median of %d runs each\n\n", kHits, runs);
    std::printf(
        "| shown as | reply to painted, ms | ratio | stored to painted, ms | ratio | peak memory, "
        "MiB | ratio |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    for (const QString& kind : kinds) {
        const Sample& s = med[kind];
        const char* name = kind == QLatin1String("list") ? "the page's list"
                           : kind == QLatin1String("plain")
                               ? "QListView + QStringListModel (baseline)"
                               : "the same, view shown before the press";
        std::printf("| %s | %.1f | %.3f | %.1f | %.3f | %.1f | %.3f |\n", name, s.totalMs,
                    s.totalMs / base.totalMs, s.displayMs, s.displayMs / base.displayMs,
                    s.peakKb / 1024.0, double(s.peakKb) / double(base.peakKb));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        return runChild(QString::fromLocal8Bit(argv[2]), argc, argv);
    }
    return runAll(argc, argv);
}

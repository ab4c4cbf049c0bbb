// The images page with a list of 1,000 names against the same names in a plain QListView.
//
// Usage: bench-images-list <variant> <image base URL> [names] [runs]
//   warm          in one process, run by run in turn (each round starting with another side):
//                 the QListView, a new images page whose pictures are not yet loaded (a loader
//                 with an empty cache), and a new images page whose pictures are in the cache
//                 (a later visit). Each side's first run is discarded (libraries, fonts and
//                 glyphs, widget styles first used). The clock runs from the decoded reply to the
//                 painted list; the stall meter from the decoded reply until the pictures in
//                 sight have settled, and 30 ms beyond. Prints one line per side and run.
//   text          the names in a QListView, alone in its process: its peak memory
//   pictures      the images page, alone in its process, the pictures in sight loaded: its peak
//                 memory, and the reply-to-rows time of a page opened cold
//   pictures-all  the same, then scrolled through to the end a page at a time, each step
//                 waiting for the pictures in sight: peak memory, longest stall while scrolling
//
// Both sides get the names as the images service decodes them from the same reply, and both
// views are created and shown before their clock starts.

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QTest>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "client_env.h"
#include "fake_http_server.h"
#include "figures.h"
#include "memory_token_store.h"
#include "pages/images/image_list.h"
#include "pages/images/images.h"
#include "pages/images/picture_view.h"
#include "process_memory.h"
#include "providers/http/curl_http_client.h"
#include "providers/images_provider.h"
#include "stall_meter.h"
#include "test_support.h"
#include "utils/chrome/theme.h"
#include "utils/pictures/picture_loader.h"
#include "utils/shell/app_env.h"
#include "utils/shell/navigator.h"

using namespace delivery;
using namespace delivery::bench;
using delivery::testing::FakeHttpServer;

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 720;
constexpr int kAfterMs = 30;  // what follows the paint counts as a stall too
constexpr int kFlingPixelsPerFrame = 240;

QByteArray listReply(int names) {
    QByteArray body = "{\"status\":\"success\",\"images\":[";
    for (int i = 0; i < names; ++i) body += (i ? ",\"" : "\"") + QByteArray::number(i) + ".jpg\"";
    return body + "]}";
}

// Runs the event loop, which paints what changed, until `done` holds; false after 120 s.
template <typename F>
bool paintUntil(F done) {
    return runEventLoopUntil(done, 120000);
}

struct Run {
    double replyToRowsMs = 0;
    double stallMs = 0;
    double rowsMadeMs = 0;  // of which: until the page has made its rows (its trace line)
};

// ---- The baseline: the names in a plain QListView over a QStringListModel ----

class PlainList {
public:
    explicit PlainList(const service::ServiceEnv& services) : provider_(services) {
        view_.resize(kWindowWidth, kWindowHeight);
        view_.setUniformItemSizes(true);
        view_.setModel(&model_);
        view_.show();
        if (!QTest::qWaitForWindowExposed(&view_)) qFatal("no window");
    }

    Run run(StallMeter& stalls) {
        model_.setStringList({});
        QCoreApplication::processEvents();
        const std::vector<std::string> names = testing::await(provider_.getImages(), 60000);
        stalls.reset();
        QElapsedTimer clock;
        clock.start();
        QStringList rows;
        rows.reserve(static_cast<qsizetype>(names.size()));
        for (const std::string& name : names) rows.append(json::qstr(name));
        model_.setStringList(rows);
        // Laid out and painted as the event loop does it: the rows in sight.
        Run r;
        r.replyToRowsMs = msUntilPainted(view_.viewport(), clock);
        runEventLoopFor(kAfterMs);
        r.stallMs = stalls.longestMs();
        return r;
    }

    std::size_t rows() const { return static_cast<std::size_t>(model_.rowCount()); }

private:
    ImagesProvider provider_;
    QListView view_;
    QStringListModel model_;
};

// ---- The images page ----

// Every row made, with its picture view.
std::vector<std::pair<std::size_t, PictureView*>> madePictures(const ImageList* list) {
    std::vector<std::pair<std::size_t, PictureView*>> made;
    for (std::size_t i = 0; i < list->names().size(); ++i) {
        if (QWidget* row = list->madeRow(i))
            made.emplace_back(i, row->findChild<PictureView*>(QStringLiteral("picture")));
    }
    return made;
}

// Counts the pictures in sight as they settle; true once none in sight is loading.
struct SightWatch {
    QSet<std::size_t> shown;
    QSet<std::size_t> failed;
    bool settled(const ImageList* list) {
        int seen = 0;
        for (auto [row, picture] : madePictures(list)) {
            if (picture->visibleRegion().isEmpty()) continue;
            ++seen;
            if (picture->status() == PictureView::Status::Loading) return false;
            (picture->status() == PictureView::Status::Shown ? shown : failed).insert(row);
        }
        return seen > 0;
    }
};

class PageHost {
public:
    explicit PageHost(shell::AppEnv& env)
        : navigator_({{QStringLiteral("images"),
                       [](const shell::PageContext& c) -> QWidget* { return new Images(c); }}},
                     &env) {
        navigator_.resize(kWindowWidth, kWindowHeight);
        navigator_.show();
        if (!QTest::qWaitForWindowExposed(&navigator_)) qFatal("no window");
    }

    // Opens a new page, shown before the clock starts; the clock starts when the service has
    // decoded the list reply, before any row exists.
    Run run(StallMeter& stalls, SightWatch& sight) {
        if (QWidget* old = navigator_.topPage()) {
            navigator_.removeWidget(old);
            delete old;
        }
        QElapsedTimer clock;
        bool replied = false;
        int listLines = 0;
        double rowsMadeMs = 0;
        trace::Capture capture([&](trace::Channel, std::string_view text) {
            if (text == "imagesprovider 33") {
                stalls.reset();
                clock.start();
                replied = true;
            } else if (replied && text.starts_with('[') && ++listLines == 2) {
                // The service's list, then the page's, written once its rows are made.
                rowsMadeMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
            }
        });
        navigator_.pushNamed(QStringLiteral("images"));
        page_ = qobject_cast<Images*>(navigator_.topPage());
        // The rows are built as the reply is handled; then the event loop lays out and paints
        // what changed, the rows in sight.
        ImageList* rows = list();
        PaintWatch painted;
        rows->installEventFilter(&painted);
        // The clock is read as soon as the turn of the loop that painted them is over.
        while (!(replied && painted.painted))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        Run r;
        r.replyToRowsMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        r.rowsMadeMs = rowsMadeMs;
        rows->removeEventFilter(&painted);
        if (!paintUntil([&] { return sight.settled(list()); })) qFatal("pictures never settled");
        runEventLoopFor(kAfterMs);
        r.stallMs = stalls.longestMs();
        return r;
    }

    // Scrolls the last page opened to the end, a page at a time, each step waiting for the
    // pictures in sight. Yields the longest stall.
    double scrollThrough(StallMeter& stalls, SightWatch& sight) {
        stalls.reset();
        QScrollBar* bar = page_->scrollArea()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            if (!paintUntil([&] { return sight.settled(list()); }))
                qFatal("pictures never settled");
        }
        runEventLoopFor(kAfterMs);
        return stalls.longestMs();
    }

    // Scrolls the last page opened from the top to the end at `pixelsPerFrame` every 16 ms, as
    // a fast flick of the wheel does, without waiting for any picture. Yields the longest stall.
    double flingThrough(StallMeter& stalls, int pixelsPerFrame) {
        QScrollBar* bar = page_->scrollArea()->verticalScrollBar();
        bar->setValue(0);
        runEventLoopFor(kAfterMs);
        stalls.reset();
        QTimer frame;
        frame.setTimerType(Qt::PreciseTimer);
        QObject::connect(&frame, &QTimer::timeout,
                         [&] { bar->setValue(bar->value() + pixelsPerFrame); });
        frame.start(16);
        runEventLoopUntil([&] { return bar->value() >= bar->maximum(); }, 120000);
        frame.stop();
        runEventLoopFor(kAfterMs);
        return stalls.longestMs();
    }

    ImageList* list() const { return page_->body()->findChild<ImageList*>(); }

private:
    shell::AppNavigator navigator_;
    Images* page_ = nullptr;
};

struct Side {
    const char* name;
    std::vector<double> ms, stall, rowsMade;
    void add(const Run& r) {
        ms.push_back(r.replyToRowsMs);
        stall.push_back(r.stallMs);
        rowsMade.push_back(r.rowsMadeMs);
    }
    void print() const {
        std::printf(
            "  %-28s best %6.2f  median %6.2f  p99 %6.2f ms;  stall median %5.1f  worst %5.1f "
            "ms",
            name, best(ms), median(ms), p99(ms), median(stall), worst(stall));
        if (median(rowsMade) > 0) std::printf(";  rows made after %.2f ms", median(rowsMade));
        std::printf("\n");
    }
};

int runWarm(shell::AppEnv& env, http::HttpClient& http, int runs) {
    PlainList plain(env.services);
    PageHost pages(env);
    StallMeter stalls;
    Side text{"QListView of the names", {}, {}, {}};
    Side fresh{"page, pictures not loaded", {}, {}, {}};
    Side cached{"page, pictures cached", {}, {}, {}};
    std::unique_ptr<pictures::PictureLoader> loader;
    const std::string load = loadAverage();
    for (int i = 0; i <= runs; ++i) {
        for (int step = 0; step < 3; ++step) {
            SightWatch sight;
            switch ((i + step) % 3) {
                case 0: {
                    const Run r = plain.run(stalls);
                    if (i > 0) text.add(r);
                    break;
                }
                case 1: {
                    // A loader of its own, so that no picture is cached yet.
                    if (loader) loader->abortAll();
                    loader = std::make_unique<pictures::PictureLoader>(http);
                    env.pictures = loader.get();
                    const Run r = pages.run(stalls, sight);
                    if (i > 0) fresh.add(r);
                    break;
                }
                default: {
                    if (!loader) loader = std::make_unique<pictures::PictureLoader>(http);
                    env.pictures = loader.get();
                    pages.run(stalls, sight);  // fills the cache
                    const Run r = pages.run(stalls, sight);
                    if (i > 0) cached.add(r);
                    break;
                }
            }
        }
    }
    std::printf(
        "%zu names, %s, load average %s before, %s after; %d runs each after a discarded one, "
        "in turn\n",
        plain.rows(), qPrintable(QGuiApplication::platformName()), load.c_str(),
        loadAverage().c_str(), runs);
    text.print();
    fresh.print();
    cached.print();
    std::printf("  ratio of medians to the QListView: pictures not loaded %.2f, cached %.2f\n",
                median(fresh.ms) / median(text.ms), median(cached.ms) / median(text.ms));
    if (loader) loader->abortAll();
    return 0;
}

int runText(const service::ServiceEnv& services, long rssBefore) {
    trace::Capture quiet([](trace::Channel, std::string_view) {});
    PlainList plain(services);
    StallMeter stalls;
    const Run r = plain.run(stalls);
    std::printf("variant=text rows=%zu reply_to_rows_us=%lld rss_before_kb=%ld peak_kb=%ld\n",
                plain.rows(), static_cast<long long>(r.replyToRowsMs * 1000), rssBefore,
                peakResidentKb());
    return 0;
}

int runPictures(shell::AppEnv& env, bool scrollThrough, long rssBefore) {
    PageHost pages(env);
    StallMeter stalls;
    SightWatch sight;
    const Run r = pages.run(stalls, sight);
    const auto rowsMade = pages.list()->madeRowCount();
    const double scrollStall = scrollThrough ? pages.scrollThrough(stalls, sight) : 0;
    const double flingStall = scrollThrough ? pages.flingThrough(stalls, kFlingPixelsPerFrame) : 0;
    std::printf(
        "variant=%s rows=%zu rows_made=%zu reply_to_rows_us=%lld pictures_shown=%d failed=%d "
        "fetches=%d longest_stall_ms=%.1f scroll_stall_ms=%.1f fling_stall_ms=%.1f cache_kb=%lld "
        "rss_before_kb=%ld "
        "peak_kb=%ld\n",
        scrollThrough ? "pictures-all" : "pictures", pages.list()->names().size(), rowsMade,
        static_cast<long long>(r.replyToRowsMs * 1000), static_cast<int>(sight.shown.size()),
        static_cast<int>(sight.failed.size()), env.pictures->fetchesStarted(), r.stallMs,
        scrollStall, flingStall, static_cast<long long>(env.pictures->cache().usedBytes() / 1024),
        rssBefore, peakResidentKb());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s warm|text|pictures|pictures-all <image base URL> [names] [runs]\n",
                     argv[0]);
        return 2;
    }
    const QByteArray variant = argv[1];
    const int names = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 30;
    QApplication app(argc, argv);
    chrome::Theme::apply(app);

    FakeHttpServer api;
    const QByteArray reply = listReply(names);
    api.setHandler(
        [&](const FakeHttpServer::Request&) { return FakeHttpServer::Reply::json(reply); });
    http::CurlHttpClient http;
    pictures::PictureLoader pictures(http);
    session::MemoryTokenStore store;
    shell::AppEnv env;
    env = testing::appEnv(&http, &store, api.baseUrl(), argv[2]);
    env.pictures = &pictures;
    const long rssBefore = residentKb();

    int rc = 2;
    if (variant == "profile-page") {
        // For a profiler: the page's side of "warm" alone, pictures cached.
        trace::Capture quiet([](trace::Channel, std::string_view) {});
        PageHost pages(env);
        StallMeter stalls;
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i) {
            SightWatch sight;
            ms.push_back(pages.run(stalls, sight).replyToRowsMs);
        }
        std::printf("page: median %.2f ms\n", median(ms));
        rc = 0;
    } else if (variant == "warm") {
        trace::Capture quiet([](trace::Channel, std::string_view) {});
        rc = runWarm(env, http, runs);
    } else if (variant == "text") {
        rc = runText(env.services, rssBefore);
    } else if (variant == "pictures" || variant == "pictures-all") {
        rc = runPictures(env, variant == "pictures-all", rssBefore);
    }
    pictures.abortAll();
    http.abortAll();
    return rc;
}

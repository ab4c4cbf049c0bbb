// The images page with a list of 1,000 names: time from the list reply to the rows on screen,
// the longest stall of the UI thread while pictures load, and the peak resident memory, against
// the same names in a plain QListView. One variant per process, so that peaks do not mix.
//
// Usage: bench-images-list <variant> <image base URL> [names]
//   text          the names in a plain QListView (the baseline)
//   pictures      the images page; the pictures of the rows on screen load
//   pictures-all  the images page, scrolled through to the end so that every picture loads
// Prints one line of key=value pairs.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStringListModel>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <utility>
#include <vector>

#include "app/app_frame.h"
#include "client_env.h"
#include "fake_http_server.h"
#include "memory_token_store.h"
#include "pages/images/image_list.h"
#include "pages/images/images.h"
#include "pages/images/picture_view.h"
#include "process_memory.h"
#include "providers/http/curl_http_client.h"
#include "providers/images_provider.h"
#include "test_support.h"
#include "utils/chrome/theme.h"
#include "utils/pictures/picture_loader.h"
#include "utils/shell/app_env.h"

using namespace delivery;
using delivery::testing::FakeHttpServer;

namespace {

// Longest gap between ticks of a 5 ms timer: how long the UI thread was busy at a stretch.
class StallMeter {
public:
    StallMeter() {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
        timer_.start(5);
    }
    void reset() { longest_ = 0, clock_.restart(); }
    qint64 longestMs() const { return longest_; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Paints the window until `done` holds; false after 120 s.
template <typename F>
bool paintUntil(QWidget& window, F done) {
    return QTest::qWaitFor(
        [&] {
            window.repaint();
            return done();
        },
        120000);
}

QByteArray listReply(int names) {
    QByteArray body = "{\"status\":\"success\",\"images\":[";
    for (int i = 0; i < names; ++i) body += (i ? ",\"" : "\"") + QByteArray::number(i) + ".jpg\"";
    return body + "]}";
}

// The names in a plain QListView over a QStringListModel: what a list of names costs in Qt.
int runText(const service::ServiceEnv& services, long rssBefore) {
    trace::Capture quiet([](trace::Channel, std::string_view) {});
    ImagesProvider provider(services);
    QListView window;
    window.resize(1280, 720);
    window.setUniformItemSizes(true);
    QStringListModel model;
    window.setModel(&model);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const std::vector<std::string> names = testing::await(provider.getImages(), 60000);
    QElapsedTimer clock;
    clock.start();
    QStringList rows;
    rows.reserve(static_cast<qsizetype>(names.size()));
    for (const std::string& name : names) rows.append(json::qstr(name));
    model.setStringList(rows);
    QCoreApplication::processEvents();  // lays the rows out
    window.repaint();
    const qint64 shownUs = clock.nsecsElapsed() / 1000;
    std::printf("variant=text rows=%zu reply_to_rows_us=%lld rss_before_kb=%ld peak_kb=%ld\n",
                names.size(), static_cast<long long>(shownUs), rssBefore, bench::peakResidentKb());
    return 0;
}

int runPictures(shell::AppEnv& env, bool scrollThrough, long rssBefore) {
    app::AppFrame frame(app::FrameSettings::application(), &env);
    frame.show();
    if (!QTest::qWaitForWindowExposed(&frame)) return 1;
    auto* page = qobject_cast<Images*>(frame.navigator()->topPage());

    // The clock starts when the service has decoded the reply, before any row exists.
    QElapsedTimer clock;
    qint64 replyAt = -1;
    trace::Capture capture([&](trace::Channel, std::string_view text) {
        if (text == "imagesprovider 33") clock.start(), replyAt = 0;
    });
    if (!QTest::qWaitFor([&] { return replyAt == 0; }, 60000)) return 1;
    QCoreApplication::processEvents();  // the rows are built; now they are drawn
    frame.repaint();
    const qint64 shownUs = clock.nsecsElapsed() / 1000;
    ImageList* list = page->body()->findChild<ImageList*>();
    const auto rows = list->names().size();
    const auto rowsMade = list->madeRowCount();

    StallMeter stalls;
    // Only the rows near the screen are made, and rows far out of sight go, so the pictures
    // are found anew at each step and counted by row as they show.
    auto madePictures = [list] {
        std::vector<std::pair<std::size_t, PictureView*>> made;
        for (std::size_t i = 0; i < list->names().size(); ++i) {
            if (QWidget* row = list->madeRow(i))
                made.emplace_back(i, row->findChild<PictureView*>(QStringLiteral("picture")));
        }
        return made;
    };
    QSet<std::size_t> everShown;
    QSet<std::size_t> everFailed;
    auto visibleSettled = [&] {
        int seen = 0;
        for (auto [row, picture] : madePictures()) {
            if (picture->visibleRegion().isEmpty()) continue;
            ++seen;
            if (picture->status() == PictureView::Status::Loading) return false;
            (picture->status() == PictureView::Status::Shown ? everShown : everFailed).insert(row);
        }
        return seen > 0;
    };
    if (!paintUntil(frame, visibleSettled)) return 1;
    if (scrollThrough) {
        QScrollBar* bar = page->scrollArea()->verticalScrollBar();
        while (bar->value() < bar->maximum()) {
            bar->setValue(bar->value() + bar->pageStep());
            if (!paintUntil(frame, visibleSettled)) return 1;
        }
    }
    const int shown = static_cast<int>(everShown.size());
    const int failed = static_cast<int>(everFailed.size());
    std::printf(
        "variant=%s rows=%zu rows_made=%zu reply_to_rows_us=%lld pictures_shown=%d failed=%d "
        "fetches=%d longest_stall_ms=%lld cache_kb=%lld rss_before_kb=%ld peak_kb=%ld\n",
        scrollThrough ? "pictures-all" : "pictures", rows, rowsMade,
        static_cast<long long>(shownUs), shown, failed, env.pictures->fetchesStarted(),
        static_cast<long long>(stalls.longestMs()),
        static_cast<long long>(env.pictures->cache().usedBytes() / 1024), rssBefore,
        bench::peakResidentKb());
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s text|pictures|pictures-all <image base URL> [names]\n",
                     argv[0]);
        return 2;
    }
    const QByteArray variant = argv[1];
    const int names = argc > 3 ? std::atoi(argv[3]) : 1000;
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
    const long rssBefore = bench::residentKb();

    const int rc = variant == "text" ? runText(env.services, rssBefore)
                                     : runPictures(env, variant == "pictures-all", rssBefore);
    pictures.abortAll();
    http.abortAll();
    return rc;
}

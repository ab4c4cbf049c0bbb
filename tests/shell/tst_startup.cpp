// Start-up as the entry point runs it (this test builds src/main.cpp): the four platform
// services are registered in order, each failure writes one line and start-up goes on to the
// images page; what the first frame does not need waits until it is drawn.

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "main.h"
#include "test_support.h"
#include "utils/platform/platform_services.h"
#include "utils/shell/page_frame.h"

using namespace delivery;
using namespace delivery::testing;
using Reply = FakeHttpServer::Reply;

namespace {

class FixedDirectory final : public platform::DirectoryLocator {
public:
    QString appDataDirectory() const override { return QStringLiteral("/tmp"); }
};

// Platform services that record the order they are made in and fail on request, as the real
// ones can: the image picker needs the open-file dialog.
platform::PlatformFactories scripted(QSet<QString> failing, QStringList& order) {
    // Captures the failing names by value but the order list by reference, so that list must
    // outlive the factories returned here. The name is recorded before the throw, which is why a
    // failing service still shows up in the order.
    auto attempt = [failing, &order](const QString& name) {
        order << name;
        if (failing.contains(name)) throw std::runtime_error((name + " down").toStdString());
    };
    return {
        [attempt]() -> std::unique_ptr<platform::FileDialog> {
            attempt("open-file dialog");
            return std::make_unique<ScriptedFileDialog>();
        },
        [attempt]() -> std::unique_ptr<session::TokenStore> {
            attempt("secure store");
            return std::make_unique<session::MemoryTokenStore>();
        },
        [attempt](platform::FileDialog* dialog) -> std::unique_ptr<platform::ImagePicker> {
            attempt("image picker");
            // Reached only when the picker is not itself scripted to fail: with just the dialog
            // failing the message is "the open-file dialog is not available", with all four
            // failing attempt() throws "image picker down" first.
            if (!dialog) throw std::runtime_error("the open-file dialog is not available");
            return std::make_unique<platform::ImagePicker>(*dialog);
        },
        [attempt]() -> std::unique_ptr<platform::DirectoryLocator> {
            attempt("directory locator");
            return std::make_unique<FixedDirectory>();
        },
    };
}

app::AppFrame* shownFrame() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A hidden frame does not count, so a caller polling this gets null until the window has
        // been made visible.
        if (auto* frame = qobject_cast<app::AppFrame*>(w); frame && frame->isVisible())
            return frame;
    }
    return nullptr;
}

// Whether a library whose file name starts with `prefix` is mapped into this process.
bool mapped(const QByteArray& prefix) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (line.mid(line.lastIndexOf('/') + 1).startsWith(prefix)) return true;
    }
    return false;
}

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // First, while this process has sent nothing yet.
    void leavesTheHttpLibraryAndTheAfterFrameStepUntilTheyAreNeeded() {
        if (!QFile::exists(QStringLiteral("/proc/self/maps"))) QSKIP("needs /proc");
        QVERIFY2(!mapped("libcurl"), "libcurl was loaded with the program");
        FakeHttpServer server;
        server.enqueue(Reply::json(jq("{'status':'success','images':[]}")));
        QStringList order;
        int stepRuns = 0;
        bool drawnBeforeStep = false;
        bool curlBeforeRequest = true;
        QTimer::singleShot(0, qApp, [&] {
            // Before the first frame: nothing asked for the network yet.
            curlBeforeRequest = mapped("libcurl");
            // What follows is checked after the loop; a time-out shows there.
            (void)QTest::qWaitFor([&] { return stepRuns > 0 && server.waitForRequests(1, 0); },
                                  10000);
            QCoreApplication::quit();
        });
        const int rc = startClient(
            *qApp, scripted({}, order),
            shell::BuildSettings{server.baseUrl(), server.baseUrl(), QString()}, [&] {
                ++stepRuns;
                auto* page = qobject_cast<shell::PageFrame*>(shownFrame()->navigator()->topPage());
                drawnBeforeStep = page && page->firstFrameShown();
            });
        QCOMPARE(rc, 0);
        QCOMPARE(stepRuns, 1);
        QVERIFY(drawnBeforeStep);
        QVERIFY(!curlBeforeRequest);
        QCOMPARE(server.requests().size(), 1);  // the images page's list, through libcurl
        QVERIFY(mapped("libcurl"));
    }

    void registersInOrderAndGoesOn_data() {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("all registered") << QStringList{} << QStringList{};
        QTest::newRow("secure store fails")
            << QStringList{"secure store"}
            << QStringList{"Failed to register the secure store: \"secure store down\""};
        QTest::newRow("directory locator fails")
            << QStringList{"directory locator"}
            << QStringList{
                   "Failed to register the directory locator: \"directory locator "
                   "down\""};
        QTest::newRow("dialog fails, and with it the image picker")
            << QStringList{"open-file dialog"}
            << QStringList{"Failed to register the open-file dialog: \"open-file dialog down\"",
                           "Failed to register the image picker: \"the open-file dialog is "
                           "not available\""};
        QTest::newRow("all four fail")
            << QStringList{"open-file dialog", "secure store", "image picker", "directory locator"}
            << QStringList{"Failed to register the open-file dialog: \"open-file dialog down\"",
                           "Failed to register the secure store: \"secure store down\"",
                           "Failed to register the image picker: \"image picker down\"",
                           "Failed to register the directory locator: \"directory locator "
                           "down\""};
    }
    void registersInOrderAndGoesOn() {
        QFETCH(QStringList, failing);
        QFETCH(QStringList, lines);
        FakeHttpServer server;
        server.enqueue(Reply::json(jq("{'status':'success','images':[]}")));
        QStringList order;
        const platform::PlatformFactories factories =
            scripted(QSet<QString>(failing.begin(), failing.end()), order);

        // Looks at the running application, then ends it.
        QString route;
        // Filled in while the application runs and compared after startClient() has returned: a
        // failing QCOMPARE inside the lambda would return from the lambda alone and skip quit().
        // The defaults differ from the expected values, so a frame that never appears fails the
        // test.
        int depth = 0;
        QString title;
        bool listed = false;
        // Queued before startClient() because that call returns only after quit(); the lambda runs
        // once the event loop inside it is going.
        QTimer::singleShot(0, qApp, [&] {
            if (QTest::qWaitFor([] { return shownFrame(); })) {
                app::AppFrame* frame = shownFrame();
                depth = frame->navigator()->depth();
                route = frame->navigator()->routeAt(0);
                title = frame->windowTitle();
                listed = server.waitForRequests(1);
            }
            // Outside the if, so the run ends even when no window appeared in time, and the test
            // fails instead of hanging.
            QCoreApplication::quit();
        });
        // Must exist before startClient(), since the registration lines are written during that
        // call.
        TraceRecorder trace;
        const int rc = startClient(
            *qApp, factories, shell::BuildSettings{server.baseUrl(), server.baseUrl(), QString()});

        QCOMPARE(rc, 0);
        // All four names are expected in every row, failing or not, which shows that a failure
        // does not stop the later registrations.
        QCOMPARE(order, (QStringList{"open-file dialog", "secure store", "image picker",
                                     "directory locator"}));
        QCOMPARE(trace.stdoutLines.filter("Failed to register"), lines);
        // The filter above skips unrelated lines, so this pins the failures to the start: with two
        // expected lines, the first two recorded must be exactly those. With none expected, both
        // sides are empty.
        QCOMPARE(trace.stdoutLines.mid(0, lines.size()), lines);  // written before anything else
        QCOMPARE(depth, 1);
        QCOMPARE(route, QString("images"));
        QCOMPARE(title, QString("Delivery app title"));
        // Also guards the at(0) below, which needs at least one recorded request; a failed QVERIFY
        // leaves the function first.
        QVERIFY(listed);  // the images page went on to load its list
        QCOMPARE(server.requests().at(0).target, QByteArray("/getimages"));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"

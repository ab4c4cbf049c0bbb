// Baseline for the home page's first frame: the same catalogue shown as one label per state and
// one per town in a scrolling column, from the reply bytes to the first painted frame, and the
// memory that costs.

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>

#include "bench_support.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"
#include "utils/chrome/theme.h"

using namespace delivery;
using namespace delivery::bench;

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    chrome::Theme::apply(app);
    QScrollArea window;
    window.setWidgetResizable(true);
    window.resize(800, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(100);

    http::HttpResponse reply;
    reply.status = 200;
    reply.headers.set("Content-Type", "application/json; charset=utf-8");
    reply.body = realStatesReplyBody();

    const long rssBefore = residentKb();
    QElapsedTimer clock;
    clock.start();
    const Json decoded = http::decodeReplyJson(reply);
    if (!service::isAccepted(decoded)) return 1;
    const Json states = service::objectListPayload(decoded, "states");
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    for (const Json& state : states) {
        auto* title = new QLabel(json::qstr(state["nombre"].get<std::string>()));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        column->addWidget(title);
        for (const Json& town : state["towns"]) {
            column->addWidget(new QLabel(json::qstr(town["nombre"].get<std::string>())));
        }
    }
    window.setWidget(body);
    const double ms = msUntilPainted(body, clock);
    QTest::qWait(50);
    std::printf(
        "labels baseline (load average %s): reply -> painted %.2f ms, resident %+ld KiB, "
        "peak %ld KiB\n",
        loadAverage().c_str(), ms, residentKb() - rssBefore, peakResidentKb());
    return 0;
}

#include "bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <map>

#include "paint_watch.h"
#include "providers/json/json.h"

namespace delivery::bench {

std::string realStatesReplyBody() {
    QFile file(QStringLiteral(TERRITORY_DATA_FILE));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", TERRITORY_DATA_FILE);
    const Json seed = json::parse(file.readAll().toStdString());
    std::map<std::string, Json> towns;
    for (const Json& m : seed["municipios"]) {
        towns[m["co_provincia"].get<std::string>()].push_back(Json{{"nombre", m["nombre"]}});
    }
    Json states = Json::array();
    for (const Json& p : seed["provincias"]) {
        Json state = Json::object();
        state["nombre"] = p["nombre"];
        state["towns"] = towns[p["co_provincia"].get<std::string>()];
        states.push_back(std::move(state));
    }
    Json reply = Json::object();
    reply["status"] = "success";
    reply["states"] = std::move(states);
    return json::text(reply);
}

double msUntilPainted(QWidget* widget, const QElapsedTimer& started) {
    PaintWatch watch;
    widget->installEventFilter(&watch);
    // The paint runs inside processEvents, so the clock is read after it has finished.
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = static_cast<double>(started.nsecsElapsed()) / 1e6;
    widget->removeEventFilter(&watch);
    return ms;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double best(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readAll().split(' ').value(0).toStdString();
}

}  // namespace delivery::bench

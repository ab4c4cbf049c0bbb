/*
 * Builds the catalogue reply the benchmarks read and supplies their paint timing and summary
 * figures. The reply comes from a seed file, its towns joined to provinces by province code.
 * Timing turns the event loop until an event filter has seen a paint. The statistics take samples
 * in any order and give 0 for none.
 */
#include "bench_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <map>

#include "paint_watch.h"
#include "providers/json/json.h"

namespace delivery::bench {

std::string realStatesReplyBody(int copies) {
    QFile file(QStringLiteral(TERRITORY_DATA_FILE));
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", TERRITORY_DATA_FILE);
    const Json seed = json::parse(file.readAll().toStdString());
    std::map<std::string, Json> towns;
    for (const Json& m : seed["municipios"]) {
        // A code seen for the first time starts as a null value, which push_back turns into an
        // array.
        towns[m["co_provincia"].get<std::string>()].push_back(Json{{"nombre", m["nombre"]}});
    }
    Json states = Json::array();
    for (int copy = 1; copy <= copies; ++copy) {
        const std::string suffix = copy == 1 ? "" : " " + std::to_string(copy);
        for (const Json& p : seed["provincias"]) {
            Json state = Json::object();
            state["nombre"] = p["nombre"].get<std::string>() + suffix;
            Json list = Json::array();
            // A province without towns gets a null entry here, which loops zero times, so its list
            // stays an empty array.
            for (const Json& town : towns[p["co_provincia"].get<std::string>()]) {
                list.push_back(Json{{"nombre", town["nombre"].get<std::string>() + suffix}});
            }
            state["towns"] = std::move(list);
            states.push_back(std::move(state));
        }
    }
    Json reply = Json::object();
    reply["status"] = "success";
    reply["states"] = std::move(states);
    return json::text(reply);
}

// The widget must be due a repaint, since the wait has no time limit.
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
    // An even count gives the upper middle value: of 4, the third smallest.
    return values.empty() ? 0 : values[values.size() / 2];
}

double p99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // With 150 values, 148.5 rounds up to rank 149, so index 148, the second largest.
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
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

#pragma once

// Figures every window harness gives: medians, the nearest-rank p99, the load average, and how
// long until a widget has been painted.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "paint_watch.h"

namespace delivery::bench {

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

inline double best(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

inline double worst(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// The nearest-rank 99th percentile: with 50 values, the largest.
inline double p99(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const auto rank =
        static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(values.size())));
    return values[std::max<std::size_t>(rank, 1) - 1];
}

// The machine's load average over the last minute, as /proc gives it.
inline std::string loadAverage() {
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly)) return "?";
    return f.readAll().split(' ').value(0).toStdString();
}

// Runs the event loop until `done()` holds, looking every millisecond; false after `timeoutMs`.
// Unlike QTest::qWait and qWaitFor, which sleep 10 ms between turns of the loop, the loop is
// never held up here, so a stall meter sees only the stalls of the code under test.
template <typename Done>
bool runEventLoopUntil(Done done, int timeoutMs) {
    if (done()) return true;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    bool held = false;
    QTimer look;
    look.setTimerType(Qt::PreciseTimer);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        held = done();
        if (held || clock.elapsed() >= timeoutMs) loop.quit();
    });
    look.start(1);
    loop.exec();
    return held;
}

inline void runEventLoopFor(int ms) {
    QElapsedTimer clock;
    clock.start();
    runEventLoopUntil([&] { return clock.elapsed() >= ms; }, ms + 1000);
}

// Runs the event loop until `widget` has been painted once more; yields the milliseconds from
// `started` until that paint was done.
inline double msUntilPainted(QWidget* widget, const QElapsedTimer& started) {
    PaintWatch watch;
    widget->installEventFilter(&watch);
    // The paint runs inside processEvents, so the clock is read after it has finished.
    while (!watch.painted) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double ms = static_cast<double>(started.nsecsElapsed()) / 1e6;
    widget->removeEventFilter(&watch);
    return ms;
}

}  // namespace delivery::bench

#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

namespace delivery::bench {

// The longest the UI thread went without turning its event loop since the last reset: the
// longest gap between ticks of a 1 ms timer, counting the time since the last tick when read.
class StallMeter {
public:
    StallMeter() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
        timer_.start(1);
        clock_.start();
    }
    void reset() {
        longest_ = 0;
        clock_.restart();
    }
    double longestMs() {
        tick();
        return static_cast<double>(longest_) / 1e6;
    }

private:
    void tick() {
        longest_ = std::max(longest_, clock_.nsecsElapsed());
        clock_.restart();
    }
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

}  // namespace delivery::bench

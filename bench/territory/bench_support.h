#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "process_memory.h"

class QWidget;

namespace delivery::bench {

// The "/getstates" reply the reference back end gives for the seed catalogue, as bytes. With
// `copies` above 1, the catalogue repeated that many times, each copy's state and town names
// suffixed with " 2", " 3" ... (ten copies: 520 states, 81,310 towns).
std::string realStatesReplyBody(int copies = 1);

// Runs the event loop until `widget` has been painted once more; yields the milliseconds from
// `started` until that paint was done.
double msUntilPainted(QWidget* widget, const QElapsedTimer& started);

double median(std::vector<double> values);
double best(const std::vector<double>& values);
// The nearest-rank 99th percentile: with 50 values, the largest.
double p99(std::vector<double> values);

// The machine's load average over the last minute, as /proc gives it.
std::string loadAverage();

}  // namespace delivery::bench

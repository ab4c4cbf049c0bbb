#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "process_memory.h"

class QWidget;

namespace delivery::bench {

// The "/getstates" reply the reference back end gives for the seed catalogue, as bytes.
std::string realStatesReplyBody();

// Runs the event loop until `widget` has been painted once more; yields the milliseconds from
// `started` until that paint was done.
double msUntilPainted(QWidget* widget, const QElapsedTimer& started);

double median(std::vector<double> values);
double best(const std::vector<double>& values);

// The machine's load average over the last minute, as /proc gives it.
std::string loadAverage();

}  // namespace delivery::bench

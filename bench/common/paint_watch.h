#pragma once

#include <QEvent>
#include <QObject>

namespace delivery::bench {

// Notes that a paint of the widget it filters went through.
class PaintWatch final : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

}  // namespace delivery::bench

#pragma once

#include <QObject>

namespace delivery::chrome {

// Makes Enter and Return press the focused button everywhere, as Space does, so that the
// whole application works from the keyboard.
class EnterPressesButtons final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace delivery::chrome

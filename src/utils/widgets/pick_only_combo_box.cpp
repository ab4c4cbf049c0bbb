#include "pick_only_combo_box.h"

#include <QKeyEvent>
#include <QWheelEvent>

namespace delivery::widgets {

PickOnlyComboBox::PickOnlyComboBox(QWidget* parent) : QComboBox(parent) {
    // The wheel passes over it, so it must not take the focus either.
    setFocusPolicy(Qt::StrongFocus);
}

void PickOnlyComboBox::wheelEvent(QWheelEvent* event) {
    // Left to the parent: the scroll area around the page scrolls.
    event->ignore();
}

void PickOnlyComboBox::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            showPopup();
            event->accept();
            return;
        default:
            break;
    }
    // Space, F4 and Alt+Down open the list as usual; a typed letter would choose the entry it
    // starts and is left alone.
    if (!event->text().isEmpty() && event->text().at(0).isPrint() &&
        event->key() != Qt::Key_Space) {
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

}  // namespace delivery::widgets

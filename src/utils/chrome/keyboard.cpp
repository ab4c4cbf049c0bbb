/*
 * Watches key presses bound for other objects: an unmodified Return on an enabled button becomes
 * an animated click and is consumed, so the button does not receive it. Other events go to the
 * base filter.
 */
#include "keyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace delivery::chrome {

bool EnterPressesButtons::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button && button->isEnabled() && key->modifiers() == Qt::NoModifier &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            button->animateClick();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace delivery::chrome

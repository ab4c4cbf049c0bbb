/*
 * A 16 ms timer, run between show and hide, advances the angle at which each repaint starts the
 * arc; 8 degrees a tick make a turn in 45 ticks, about 0.72 seconds.
 */
#include "spinner.h"

#include <QPainter>

#include "utils/chrome/theme.h"

namespace delivery::widgets {

Spinner::Spinner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("spinner"));
    setAccessibleName(QStringLiteral("Cargando"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    timer_.setInterval(16);
    connect(&timer_, &QTimer::timeout, this, [this] {
        angle_ = (angle_ + 8) % 360;
        update();
    });
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(chrome::Theme::primary(), 4, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    const QRectF ring = QRectF(rect()).adjusted(4, 4, -4, -4);
    // Angles are sixteenths of a degree, counter-clockwise, so the negated start turns the arc
    // clockwise.
    p.drawArc(ring, -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent* event) {
    timer_.start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent* event) {
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace delivery::widgets

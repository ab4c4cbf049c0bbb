/*
 * Paints the form icons in code as outlines in the given colour, on a transparent pixmap. Each
 * icon function passes its strokes to a shared helper that prepares the painter and wraps the
 * result in a QIcon.
 */
#include "field_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>

namespace delivery::forms {
namespace {

// Draws on a 24 x 24 grid at twice the resolution, so the icon stays sharp on dense screens.
QIcon drawIcon(const QColor& color, const std::function<void(QPainter&)>& draw) {
    // 48 pixels at a ratio of 2 give 24 logical units per side, so a point at 12 lands on pixel
    // 24.
    QPixmap pixmap(48, 48);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    draw(p);
    // Painting must end before the pixmap is copied into the icon.
    p.end();
    return QIcon(pixmap);
}

}  // namespace

QIcon envelopeIcon(const QColor& color) {
    return drawIcon(color, [](QPainter& p) {
        p.drawRoundedRect(QRectF(3, 6, 18, 13), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(12, 13.5), QPointF(20.5, 7)}));
    });
}

QIcon keyIcon(const QColor& color) {
    return drawIcon(color, [](QPainter& p) {
        p.drawEllipse(QPointF(7.5, 12), 4, 4);
        // One path holds three separate strokes: the shaft and its two teeth.
        QPainterPath shaft;
        shaft.moveTo(11.5, 12);
        shaft.lineTo(21, 12);
        shaft.moveTo(17.5, 12);
        shaft.lineTo(17.5, 15.5);
        shaft.moveTo(20.5, 12);
        shaft.lineTo(20.5, 15);
        p.drawPath(shaft);
    });
}

}  // namespace delivery::forms

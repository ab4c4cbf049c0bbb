#include "button_outline.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <cmath>

namespace delivery::chrome {
namespace {

// How far from either end the outline stops being the same column repeated: the radius, plus
// the focus ring's inset and width and a pixel of antialiasing on either side.
int endWidth(const OutlineLook& look) { return static_cast<int>(std::ceil(look.radius)) + 6; }

QString cacheKey(const OutlineLook& look, int height, qreal ratio) {
    const BorderSide border = look.border.value_or(BorderSide{Qt::transparent, 0, Qt::NoPen});
    return QStringLiteral("delivery-button-outline:%1:%2:%3:%4:%5:%6:%7:%8:%9")
        .arg(height)
        .arg(ratio)
        .arg(look.radius)
        .arg(look.fill.rgba(), 0, 16)
        .arg(look.tint.rgba(), 0, 16)
        .arg(border.color.rgba(), 0, 16)
        .arg(border.width)
        .arg(static_cast<int>(border.style))
        .arg(look.focusRing.rgba(), 0, 16);
}

}  // namespace

void paintButtonOutline(QPainter& p, const QRect& area, const OutlineLook& look) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(area).adjusted(0.5, 0.5, -0.5, -1.5);

    // A soft shadow line under the button gives it its raised look.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(box.translated(0, 1), look.radius, look.radius);

    QPainterPath shape;
    shape.addRoundedRect(box, look.radius, look.radius);
    p.fillPath(shape, look.fill);
    if (look.tint.alpha() > 0) p.fillPath(shape, look.tint);
    if (look.border && look.border->style != Qt::NoPen) {
        p.setPen(QPen(look.border->color, look.border->width, look.border->style));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    if (look.focusRing.alpha() > 0) {
        p.setPen(QPen(look.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), look.radius, look.radius);
    }
    p.restore();
}

void drawButtonOutline(QPainter& p, const QRect& area, const OutlineLook& look) {
    const int end = endWidth(look);
    const qreal ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Whole device pixels only, so that the pieces meet exactly; a dashed border is not the
    // same column repeated.
    const bool stretches =
        area.width() > 2 * end + 1 && ratio == std::floor(ratio) &&
        !(look.border && look.border->style != Qt::SolidLine && look.border->style != Qt::NoPen);
    if (!stretches) {
        paintButtonOutline(p, area, look);
        return;
    }
    const QString key = cacheKey(look, area.height(), ratio);
    QPixmap piece;
    if (!QPixmapCache::find(key, &piece)) {
        const int width = 2 * end + 1;
        piece = QPixmap(QSize(width, area.height()) * ratio);
        piece.setDevicePixelRatio(ratio);
        piece.fill(Qt::transparent);
        QPainter painter(&piece);
        paintButtonOutline(painter, QRect(0, 0, width, area.height()), look);
        painter.end();
        QPixmapCache::insert(key, piece);
    }
    const int h = area.height();
    const auto source = [ratio, h](int x, int w) {
        return QRectF(x * ratio, 0, w * ratio, h * ratio);
    };
    const int middle = area.width() - 2 * end;
    p.drawPixmap(QRectF(area.left(), area.top(), end, h), piece, source(0, end));
    p.drawPixmap(QRectF(area.left() + end, area.top(), middle, h), piece, source(end, 1));
    p.drawPixmap(QRectF(area.right() + 1 - end, area.top(), end, h), piece, source(end + 1, end));
}

}  // namespace delivery::chrome

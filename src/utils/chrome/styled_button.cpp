/*
 * Sizes and paints a button from its style, without a style sheet. Painting goes from back to
 * front: shadow, fill, state tint, border, focus ring, label. pick() chooses colours from the
 * button's current state, and the enter and leave handlers keep the hover flag and ask for a
 * repaint.
 */
#include "styled_button.h"

#include <QPainter>
#include <QPainterPath>

#include "utils/widgets/literal_text.h"

namespace delivery::chrome {

StyledButton::StyledButton(const QString& label, ButtonStyle style, QWidget* parent)
    : QAbstractButton(parent), label_(label), style_(std::move(style)) {
    setText(widgets::withoutMnemonics(label));
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize StyledButton::sizeHint() const {
    const QFontMetrics fm(font());
    const QSize text(fm.horizontalAdvance(label_), fm.height());
    // With the default style, a text 50 wide and 17 high grows to 98 by 17 and then to 98 by 40;
    // one 10 wide grows to 58 and is raised to 64.
    const QSize padded = text.grownBy(style_.padding);
    return padded.expandedTo(style_.minimumSize);
}

QColor StyledButton::pick(const StateColor& colors) const {
    // The order matters, since states overlap: a button held down is usually hovered and focused
    // as well, and must show as pressed.
    if (!isEnabled()) return colors.disabled;
    if (isDown()) return colors.pressed;
    if (hovered_) return colors.hovered;
    if (hasFocus()) return colors.focused;
    return colors.normal;
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts a one-pixel outline on whole pixels. The extra pixel at the bottom
    // leaves room for the shadow: at height 40 the box ends at 38.5 and the shadow at 39.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -1.5);

    // A soft shadow line under the button gives it its raised look.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 40));
    p.drawRoundedRect(box.translated(0, 1), style_.radius, style_.radius);

    QPainterPath shape;
    shape.addRoundedRect(box, style_.radius, style_.radius);
    p.fillPath(shape, pick(style_.fill));

    // Hover, focus and press highlights are tints of the label colour.
    const QColor label = pick(style_.label);
    int overlayAlpha = 0;
    if (isDown())
        overlayAlpha = 31;
    else if (hovered_)
        overlayAlpha = 20;
    else if (hasFocus())
        overlayAlpha = 31;
    if (overlayAlpha > 0) {
        QColor tint = label;
        // Replaces the label colour's own alpha, so a translucent label gives the same tint
        // strength as an opaque one.
        tint.setAlpha(overlayAlpha);
        p.fillPath(shape, tint);
    }
    if (style_.border && style_.border->style != Qt::NoPen) {
        p.setPen(QPen(style_.border->color, style_.border->width, style_.border->style));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    if (hasFocus()) {
        QPen ring(label, 2);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(2, 2, -2, -2), style_.radius, style_.radius);
    }
    p.setPen(label);
    p.setFont(font());
    // Without a mnemonic flag, drawText() shows each "&" as it stands, so this takes label_ and
    // not the doubled text().
    p.drawText(rect().marginsRemoved(style_.padding), Qt::AlignCenter, label_);
}

void StyledButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace delivery::chrome

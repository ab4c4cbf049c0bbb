/*
 * Paints a button by hand and sizes it from its label, font and padding. Pointer, press and focus
 * changes only alter state; the next paint turns that state into colours through pick() and draws
 * the outline, then the label. The measured size is kept until the font or style changes.
 */
#include "styled_button.h"

#include <QEvent>
#include <QPainter>

#include "button_outline.h"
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
    // Layouts ask often; measuring the label shapes its text every time.
    if (!sizeHint_) {
        const QFontMetrics fm(font());
        const QSize text(fm.horizontalAdvance(label_), fm.height());
        // With the default style, a text 10 wide and 16 high grows to 58 by 16, then the minimum
        // makes it 64 by 40.
        const QSize padded = text.grownBy(style_.padding);
        sizeHint_ = padded.expandedTo(style_.minimumSize);
    }
    return *sizeHint_;
}

QColor StyledButton::pick(const StateColor& colors) const {
    // The order settles overlapping states: a button both hovered and focused takes the hovered
    // colour.
    if (!isEnabled()) return colors.disabled;
    if (isDown()) return colors.pressed;
    if (hovered_) return colors.hovered;
    if (hasFocus()) return colors.focused;
    return colors.normal;
}

void StyledButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Hover, focus and press highlights are tints of the label colour.
    const QColor label = pick(style_.label);
    int overlayAlpha = 0;
    if (isDown())
        overlayAlpha = 31;
    else if (hovered_)
        overlayAlpha = 20;
    else if (hasFocus())
        overlayAlpha = 31;
    OutlineLook look;
    look.fill = pick(style_.fill);
    look.tint = Qt::transparent;
    if (overlayAlpha > 0) {
        look.tint = label;
        look.tint.setAlpha(overlayAlpha);
    }
    look.border = style_.border;
    // Independent of the tint, so the ring stays visible while a focused button is hovered or
    // pressed.
    look.focusRing = hasFocus() ? label : QColor(Qt::transparent);
    look.radius = style_.radius;
    drawButtonOutline(p, rect(), look);

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(label);
    p.setFont(font());
    p.drawText(rect().marginsRemoved(style_.padding), Qt::AlignCenter, label_);
}

void StyledButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // Cleared before updateGeometry(), so that the layout's next sizeHint() call measures
        // afresh.
        sizeHint_.reset();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void StyledButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    // The new flag shows only after a repaint, so one is requested here.
    update();
    QAbstractButton::enterEvent(event);
}

void StyledButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace delivery::chrome

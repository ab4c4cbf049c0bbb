/*
 * Shows queued texts one at a time in a label along the bottom edge of its page. show() starts the
 * queue only when the timer is idle; from then on each timeout hides the label and takes the next
 * entry until none is left.
 */
#include "notice.h"

#include <QAccessible>

namespace delivery::shell {

NoticeHost::NoticeHost(QWidget* page) : QLabel(page) {
    setObjectName(QStringLiteral("notice"));
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setMargin(14);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x32, 0x32, 0x32));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    setAccessibleName(QStringLiteral("notice"));
    QLabel::hide();
    timer_.setSingleShot(true);
    // The time asked for, not the 5 % either way a coarse timer allows.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        QLabel::hide();
        showNext();
    });
}

void NoticeHost::show(const QString& text, int ms) {
    ++requested_;
    queue_.enqueue({text, ms});
    if (!timer_.isActive()) showNext();
}

void NoticeHost::showNext() {
    if (queue_.isEmpty()) return;
    auto [text, ms] = queue_.dequeue();
    setText(text);
    setAccessibleName(text);
    // The height depends on how the new text wraps, so this follows setText().
    relayout();
    // The base class is named because show(text, ms) hides the inherited show().
    QLabel::show();
    raise();
    timer_.start(ms);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

void NoticeHost::relayout() {
    auto* page = parentWidget();
    if (!page) return;
    // On a page 600 pixels high, a notice that needs 40 starts at y = 560.
    const int h = heightForWidth(page->width());
    setGeometry(0, page->height() - h, page->width(), h);
}

}  // namespace delivery::shell

/*
 * Builds a page header of fixed height from a menu button and a title in one row, over a
 * background it paints itself. A click on the button looks up the enclosing page frame and opens
 * its drawer. The icon is handed in by the caller; menuIcon() draws one in code.
 */
#include "header_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "providers/async/async_guard.h"
#include "theme.h"
#include "utils/colors.h"
#include "utils/shell/page_frame.h"

namespace delivery::chrome {

HeaderBar::HeaderBar(const QString& title, const QIcon& icon, int leadingWidth, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("appbar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    menu_ = new QToolButton(this);
    menu_->setObjectName(QStringLiteral("menuButton"));
    menu_->setIcon(icon);
    menu_->setIconSize({24, 24});
    menu_->setAutoRaise(true);
    menu_->setFixedSize(leadingWidth, kHeight);
    menu_->setAccessibleName(QStringLiteral("menu"));
    menu_->setToolTip(QStringLiteral("menu"));
    menu_->setFocusPolicy(Qt::StrongFocus);
    // Opens the drawer of whichever page frame encloses this header.
    connect(menu_, &QToolButton::clicked, this, [this] {
        // The frame is looked up at each click, so the header may be built before it is placed in
        // one; outside a frame the click does nothing.
        async::runGuarded([this] {
            if (auto* frame = shell::PageFrame::of(this)) frame->openDrawer();
        });
    });

    title_ = new QLabel(title, this);
    title_->setObjectName(QStringLiteral("appbarTitle"));
    QFont font(Theme::headerFontFamily);
    font.setPixelSize(22);
    font.setWeight(QFont::Bold);
    title_->setFont(font);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, MyColors::blue);
    title_->setPalette(pal);
    title_->setAccessibleName(title);

    // No left margin, so the button's leadingWidth starts at the header's edge; the title's
    // stretch of 1 takes the remaining width.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 16, 0);
    row->setSpacing(16);
    row->addWidget(menu_);
    row->addWidget(title_, 1);
}

void HeaderBar::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), MyColors::yellow); }

QIcon menuIcon() {
    // Drawn once and shared by every header.
    static const QIcon icon = [] {
        // 48 device pixels at a ratio of 2 make a 24 by 24 logical canvas, the button's icon size.
        // The bars span x 3 to 21, leaving 3 on either side.
        QPixmap pixmap(48, 48);
        pixmap.setDevicePixelRatio(2.0);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1D, 0x1B, 0x20));
        for (int y : {6, 11, 16}) p.drawRect(QRectF(3, y, 18, 2));
        // The painter must let go of the pixmap before the icon is made from it.
        p.end();
        return QIcon(pixmap);
    }();
    return icon;
}

}  // namespace delivery::chrome

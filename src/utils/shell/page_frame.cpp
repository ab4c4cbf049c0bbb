/*
 * Arranges a page as a header above a scroll area, with the drawer, its dimmed backdrop and the
 * notices floating over both. The floating parts are not in the layout, so layoutOverlays() places
 * them by hand on every resize. The backdrop and the notice host are created on first use, as is a
 * drawer given as a function. The first paint of the header sets off the steps collected by
 * afterFirstFrame().
 */
#include "page_frame.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "notice.h"
#include "providers/async/async_guard.h"

namespace delivery::shell {
namespace {

constexpr int kDrawerWidth = 304;

// The dimmed layer behind an open drawer; a press on it closes the drawer.
class Scrim final : public QWidget {
public:
    explicit Scrim(PageFrame* frame) : QWidget(frame), frame_(frame) { hide(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // An alpha of 138 out of 255 is about 54 % black, so the page still shows through.
        QPainter(this).fillRect(rect(), QColor(0, 0, 0, 138));
    }
    void mousePressEvent(QMouseEvent*) override { frame_->closeDrawer(); }

private:
    PageFrame* frame_;
};

}  // namespace

PageFrame::PageFrame(QWidget* parent) : QWidget(parent) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout_->addWidget(scroll_, 1);
}

PageFrame::~PageFrame() = default;

void PageFrame::setHeader(QWidget* header) {
    delete header_;
    header_ = header;
    // The filter lets eventFilter() see the header's first paint.
    header_->installEventFilter(this);
    layout_->insertWidget(0, header_);
}

void PageFrame::setBody(QWidget* body) {
    body_ = body;
    // QScrollArea deletes the body it held before, so no delete is needed here.
    scroll_->setWidget(body_);
}

void PageFrame::setDrawer(QWidget* drawer) {
    delete drawer_;
    drawer_ = drawer;
    drawer_->setParent(this);
    // Without an explicit hide() the drawer would appear together with the page.
    drawer_->hide();
    layoutOverlays();
}

void PageFrame::setDrawer(std::function<QWidget*()> makeDrawer) {
    delete drawer_;
    drawer_ = nullptr;
    makeDrawer_ = std::move(makeDrawer);
}

QWidget* PageFrame::drawer() {
    // The exchange empties makeDrawer_ before the function runs, so it runs only once, and a call
    // to drawer() from inside it returns null instead of recursing.
    if (!drawer_ && makeDrawer_) setDrawer(std::exchange(makeDrawer_, nullptr)());
    return drawer_;
}

void PageFrame::openDrawer() {
    if (!drawer()) return;
    if (!scrim_) scrim_ = new Scrim(this);
    // A scrim created just now has no geometry yet.
    layoutOverlays();
    scrim_->show();
    scrim_->raise();
    drawer_->show();
    // Raised after the scrim, so the drawer lies above it and still receives presses.
    drawer_->raise();
    // Keyboard users land on the first entry of the drawer.
    if (auto* first = drawer_->findChild<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        first->setFocus(Qt::PopupFocusReason);
    }
}

void PageFrame::closeDrawer() {
    if (!drawer_ || drawer_->isHidden()) return;
    drawer_->hide();
    scrim_->hide();
}

// isHidden() tells the drawer's own state, so a drawer left open on a page beneath the top one
// still counts as open; isVisible() would deny it.
bool PageFrame::isDrawerOpen() const { return drawer_ && !drawer_->isHidden(); }

void PageFrame::showNotice(const QString& text, int ms) { notices()->show(text, ms); }

NoticeHost* PageFrame::notices() {
    if (!notices_) notices_ = new NoticeHost(this);
    return notices_;
}

// A step has to be added before the collected ones run; one added after that stays in the list
// without running.
void PageFrame::afterFirstFrame(std::function<void()> step) {
    firstFrameSteps_.push_back(std::move(step));
}

PageFrame* PageFrame::of(const QWidget* widget) {
    // The search starts at the parent, so a frame passed in does not find itself. A null widget
    // gives null.
    for (auto* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* frame = qobject_cast<PageFrame*>(w)) return frame;
    }
    return nullptr;
}

bool PageFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == header_ && event->type() == QEvent::Paint && !firstFrameShown_) {
        firstFrameShown_ = true;
        // Runs once the frame is on screen, outside the paint handler.
        QTimer::singleShot(0, this, [this] {
            // The steps move to a local first, so a step that calls afterFirstFrame() does not
            // change the vector being walked.
            auto steps = std::move(firstFrameSteps_);
            for (auto& step : steps) async::runGuarded(step);
        });
    }
    return QWidget::eventFilter(watched, event);
}

void PageFrame::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutOverlays();
}

void PageFrame::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isDrawerOpen()) {
        closeDrawer();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PageFrame::layoutOverlays() {
    if (scrim_) scrim_->setGeometry(rect());
    // On a page 280 pixels wide the drawer takes 280, not 304.
    if (drawer_) drawer_->setGeometry(0, 0, qMin(kDrawerWidth, width()), height());
    if (notices_) notices_->relayout();
}

}  // namespace delivery::shell

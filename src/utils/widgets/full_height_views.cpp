/*
 * Keeps list and tree views as tall as their rows and leaves the scrolling to the scroll area
 * around them. The fixed height is the row count times the height of the first row, computed again
 * when a model is set, when its rows change and, in the tree, when a row expands or collapses.
 * scrollTo() moves the surrounding area instead of the view, and wheel events are ignored so that
 * they pass on to the parent.
 */
#include "full_height_views.h"

#include <QScrollArea>
#include <QWheelEvent>

namespace delivery::widgets {
namespace {

void configure(QAbstractItemView* view) {
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setFrameShape(QFrame::NoFrame);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With no horizontal scroll bar, text that is too wide ends in an ellipsis.
    view->setTextElideMode(Qt::ElideRight);
}

// Re-fits the view whenever its rows change.
template <typename View>
void refitOnChanges(View* view, QAbstractItemModel* model, void (View::*fit)()) {
    if (!model) return;
    // The fit methods are private; a pointer taken inside the class lets this function call them.
    const auto refit = [view, fit] { (view->*fit)(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, view, refit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, refit);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, refit);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, view, refit);
}

// The page scroll area that holds the view, if any, brings the row into sight.
void scrollPageTo(QAbstractItemView* view, const QRect& rowInViewport) {
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
            const QPoint center = view->viewport()->mapTo(area->widget(), rowInViewport.center());
            // The margin is a full row height on each side of the centre, so the whole row shows
            // with half a row to spare: a 40-pixel row centred at 500 asks for 460 to 540.
            area->ensureVisible(center.x(), center.y(), 0, rowInViewport.height());
            return;
        }
    }
}

}  // namespace

FullHeightListView::FullHeightListView(QWidget* parent) : QListView(parent) {
    configure(this);
    // Equal sizes are what allow fitHeightToRows() to measure row 0 only.
    setUniformItemSizes(true);
    fitHeightToRows();
}

void FullHeightListView::setModel(QAbstractItemModel* model) {
    QListView::setModel(model);
    // The base class connects to the model first, and slots run in connection order, so the view
    // has handled a change before it is fitted again.
    refitOnChanges(this, model, &FullHeightListView::fitHeightToRows);
    fitHeightToRows();
}

void FullHeightListView::fitHeightToRows() {
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // Spacing counts above and below a row: a hint of 30 with a spacing of 2 gives 34, so ten rows
    // take 340 pixels plus the frame. An empty list has no row to measure and gets 0.
    const int rowHeight = rows > 0 ? sizeHintForRow(0) + 2 * spacing() : 0;
    setFixedHeight(rows * rowHeight + 2 * frameWidth());
}

void FullHeightListView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid()) scrollPageTo(this, visualRect(index));
}

void FullHeightListView::wheelEvent(QWheelEvent* event) { event->ignore(); }

FullHeightTreeView::FullHeightTreeView(QWidget* parent) : QTreeView(parent) {
    configure(this);
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setAnimated(false);
    connect(this, &QTreeView::expanded, this, &FullHeightTreeView::fitHeightToRows);
    connect(this, &QTreeView::collapsed, this, &FullHeightTreeView::fitHeightToRows);
    fitHeightToRows();
}

void FullHeightTreeView::setModel(QAbstractItemModel* model) {
    QTreeView::setModel(model);
    refitOnChanges(this, model, &FullHeightTreeView::fitHeightToRows);
    fitHeightToRows();
}

// Three top-level rows, one of them expanded with four children, give 3 + 4 = 7. Only these two
// levels are counted.
int FullHeightTreeView::shownRowCount() const {
    if (!model()) return 0;
    const int top = model()->rowCount(rootIndex());
    int shown = top;
    for (int row = 0; row < top; ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (isExpanded(index)) shown += model()->rowCount(index);
    }
    return shown;
}

void FullHeightTreeView::fitHeightToRows() {
    const int shown = shownRowCount();
    // A count above 0 implies a model, so it is not checked again. The class name is needed
    // because the local variable hides the method.
    const int rowHeight = shown > 0 ? QTreeView::rowHeight(model()->index(0, 0, rootIndex())) : 0;
    setFixedHeight(shown * rowHeight + 2 * frameWidth());
}

// The hint is ignored: the page moves only as far as needed to show the row.
void FullHeightTreeView::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid()) scrollPageTo(this, visualRect(index));
}

void FullHeightTreeView::wheelEvent(QWheelEvent* event) { event->ignore(); }

}  // namespace delivery::widgets

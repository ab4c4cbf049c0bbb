#include "image_list.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdint>

namespace delivery {
namespace {

// How far beyond the part that shows rows are made, and how far they may stay: the gap
// between the two lets a short scroll back find its rows still made.
int makeMargin(int visibleHeight) { return std::max(visibleHeight / 2, ImageList::kRowHeight); }
int keepMargin(int visibleHeight) { return std::max(visibleHeight, 2 * ImageList::kRowHeight); }

// Where the row at `index` starts. A widget is at most QWIDGETSIZE_MAX high, so rows past
// that (a list of over a hundred thousand names) stay out of reach.
int topOf(std::size_t index) {
    const auto rows = std::min<std::size_t>(index, QWIDGETSIZE_MAX);
    return static_cast<int>(std::min<std::int64_t>(
        static_cast<std::int64_t>(rows) * ImageList::kRowHeight, QWIDGETSIZE_MAX));
}

}  // namespace

const QColor ImageList::kBoxColor = QColor::fromRgba(0xFFFDFEFD);

ImageList::ImageList(RowFactory makeRow, QWidget* parent)
    : QWidget(parent), makeRow_(std::move(makeRow)) {
    setObjectName(QStringLiteral("imageList"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Made now, so that it joins the tab chain where the list does.
    tabAnchor_ = new QWidget(this);
    tabAnchor_->hide();
}

void ImageList::setNames(const std::vector<std::string>& names) {
    if (names == names_) return;
    std::size_t focusedAt = 0;
    const Row* focusedRow = rowWithFocus(&focusedAt);
    const Row focused = focusedRow ? *focusedRow : Row{};
    const std::string focusedName = focusedRow ? names_[focusedAt] : std::string();

    // Made rows by name, in the order shown, for the names that are still there.
    std::multimap<std::string, Row> spare;
    for (const auto& [index, row] : rows_) {
        if (row.widget != focused.widget) spare.emplace(names_[index], row);
    }
    rows_.clear();
    names_ = names;

    // The row holding the focus keeps it at the place of its name nearest to where it was.
    if (focused.widget) {
        const auto distance = [&](std::size_t at) {
            return at > focusedAt ? at - focusedAt : focusedAt - at;
        };
        std::size_t best = names_.size();
        for (std::size_t i = 0; i < names_.size(); ++i) {
            if (names_[i] == focusedName && (best == names_.size() || distance(i) < distance(best)))
                best = i;
        }
        if (best < names_.size()) {
            rows_.emplace(best, focused);
        } else {
            spare.emplace(focusedName, focused);
        }
    }

    // The rows in sight now, the others near them once those have been drawn: on X11 each row
    // shown asks the display where the pointer is, a round trip the first frame need not wait for.
    std::vector<QWidget*> made;
    const Span near = rowsWithin(0);
    for (std::size_t i = near.first; i < near.last; ++i) {
        if (rows_.contains(i)) continue;
        if (const auto it = spare.lower_bound(names_[i]);
            it != spare.end() && it->first == names_[i]) {
            rows_.emplace(i, it->second);
            spare.erase(it);
        } else {
            made.push_back(rows_.emplace(i, makeRow(names_[i])).first->second.widget);
        }
    }
    for (const auto& [name, row] : spare) delete row.widget;
    for (const auto& [index, row] : rows_) place(index, row.widget);
    for (QWidget* row : made) row->show();
    updateGeometry();
    arrange();
    nearRowsPending_ = true;
    update();
}

void ImageList::setVisibleArea(const QRect& area) {
    if (area.height() <= 0) return;
    visibleTop_ = area.top();
    visibleHeight_ = area.height();
    makeMissing(rowsWithin(makeMargin(visibleHeight_)));
}

void ImageList::dropFarRows() {
    const Span kept = rowsWithin(keepMargin(visibleHeight_));
    const Row* focused = rowWithFocus(nullptr);
    bool dropped = false;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (kept.holds(it->first) || (focused && it->second.widget == focused->widget)) {
            ++it;
            continue;
        }
        delete it->second.widget;
        it = rows_.erase(it);
        dropped = true;
    }
    if (dropped) arrange();
}

QWidget* ImageList::madeRow(std::size_t index) const {
    const auto it = rows_.find(index);
    return it == rows_.end() ? nullptr : it->second.widget;
}

QSize ImageList::sizeHint() const { return {preferredWidth_, topOf(names_.size())}; }

QSize ImageList::minimumSizeHint() const { return {minimumWidth_, sizeHint().height()}; }

bool ImageList::event(QEvent* event) {
    // A row's size hint changed (its picture showed): the widest row may be another now.
    if (event->type() == QEvent::LayoutRequest) updateWidths();
    if (event->type() == QEvent::Paint && nearRowsPending_) {
        nearRowsPending_ = false;
        QMetaObject::invokeMethod(
            this, [this] { makeMissing(rowsWithin(makeMargin(visibleHeight_))); },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void ImageList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    for (const auto& [index, row] : rows_) place(index, row.widget);
}

ImageList::Span ImageList::rowsWithin(int margin) const {
    const std::int64_t top = std::int64_t{visibleTop_} - margin;
    const std::int64_t bottom = std::int64_t{visibleTop_} + visibleHeight_ + margin;
    const auto count = static_cast<std::int64_t>(names_.size());
    const std::int64_t first = std::clamp<std::int64_t>(top / kRowHeight, 0, count);
    const std::int64_t last =
        std::clamp<std::int64_t>((bottom + kRowHeight - 1) / kRowHeight, 0, count);
    if (first >= last) return {};
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(last)};
}

ImageList::Row ImageList::makeRow(const std::string& name) {
    auto [picture, button] = makeRow_(name);
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("imageRow"));
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(kSideInset, kRowVerticalInset, kSideInset, kRowVerticalInset);

    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("imageBox"));
    box->setFixedHeight(kBoxHeight);
    box->setAutoFillBackground(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, kBoxColor);
    box->setPalette(palette);

    auto* content = new QHBoxLayout(box);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addStretch(1);
    content->addWidget(picture, 0, Qt::AlignVCenter);
    content->addStretch(1);
    content->addWidget(button, 0, Qt::AlignVCenter);
    content->addStretch(1);

    rowLayout->addWidget(box);
    return {row, button};
}

void ImageList::place(std::size_t index, QWidget* row) const {
    row->setGeometry(0, topOf(index), width(), kRowHeight);
}

void ImageList::makeMissing(Span span) {
    std::vector<QWidget*> made;
    for (std::size_t i = span.first; i < span.last; ++i) {
        if (rows_.contains(i)) continue;
        QWidget* row = rows_.emplace(i, makeRow(names_[i])).first->second.widget;
        place(i, row);
        made.push_back(row);
    }
    if (made.empty()) return;
    for (QWidget* row : made) row->show();
    arrange();
}

void ImageList::arrange() {
    // Children in the order shown, as screen readers read them; each row's button in the tab
    // chain after the one above it (new widgets join the chain at the window's end).
    QWidget* below = nullptr;
    for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) {
        if (below) it->second.widget->stackUnder(below);
        below = it->second.widget;
    }
    // Qt orders only widgets that take the focus; the anchor does for this moment.
    tabAnchor_->setFocusPolicy(Qt::TabFocus);
    QWidget* previous = tabAnchor_;
    for (const auto& [index, row] : rows_) {
        QWidget::setTabOrder(previous, row.button);
        previous = row.button;
    }
    tabAnchor_->setFocusPolicy(Qt::NoFocus);
    updateWidths();
}

void ImageList::updateWidths() {
    // A row is never squeezed below what its button needs.
    int minimum = 0;
    int preferred = 0;
    for (const auto& [index, row] : rows_) {
        minimum = std::max(minimum, row.widget->minimumSizeHint().width());
        preferred = std::max(preferred, row.widget->sizeHint().width());
    }
    if (minimum != minimumWidth_ || preferred != preferredWidth_) {
        minimumWidth_ = minimum;
        preferredWidth_ = preferred;
        updateGeometry();
    }
}

const ImageList::Row* ImageList::rowWithFocus(std::size_t* index) const {
    const QWidget* focus = window()->focusWidget();
    while (focus && focus->parentWidget() != this) focus = focus->parentWidget();
    if (!focus) return nullptr;
    for (const auto& [at, row] : rows_) {
        if (row.widget != focus) continue;
        if (index) *index = at;
        return &row;
    }
    return nullptr;
}

}  // namespace delivery

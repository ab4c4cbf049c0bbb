#include "hit_list.h"

#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QtMath>

#include "hit_list_model.h"
#include "utils/chrome/theme.h"
#include "utils/colors.h"

namespace delivery {
namespace {

constexpr int kRowGap = 4;       // free space between two bands
constexpr int kBandPadding = 6;  // above and below the text, inside the band
constexpr int kTextIndent = 14;  // left of the text, after the accent stripe
constexpr int kAccentWidth = 4;
constexpr qreal kBandRadius = 6;

QColor tint(const QColor& colour, qreal share) {
    const auto mix = [share](int c) { return qRound(c * share + 255 * (1 - share)); };
    return QColor(mix(colour.red()), mix(colour.green()), mix(colour.blue()));
}

QFont rowFont(QFont font, bool placeholder) {
    font.setItalic(placeholder);
    return font;
}

int textWidth(int rowWidth) { return std::max(1, rowWidth - kTextIndent - kTextIndent / 2); }

// A row's text as the layout takes it: every line break (CR LF, CR or LF) a line separator.
QString withLineSeparators(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    text.replace(u'\n', QChar::LineSeparator);
    return text;
}

// Lays the text out in lines of `width`, breaking between words, and inside a word only when
// it is wider than a line; yields the height of the lines.
qreal layOut(QTextLayout& layout, int width) {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

// Brings as much of the row as fits into the sight of the page that scrolls the list, its top
// first.
void scrollPageTo(QAbstractItemView* view, const QRect& row) {
    for (QWidget* w = view->parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(w);
        if (!area || !area->widget()) continue;
        const QPoint top = view->viewport()->mapTo(area->widget(), row.topLeft());
        // The point just below the part of the row that fits, then its top: scrolling down to a
        // point, QScrollArea stops with that point at the viewport's lower edge.
        const int shown = std::min(row.height(), area->viewport()->height());
        area->ensureVisible(top.x(), top.y() + shown, 0, 0);
        area->ensureVisible(top.x(), top.y(), 0, 0);
        return;
    }
}

}  // namespace

int HitDelegate::rowHeight(const QString& text, const QFont& font, bool placeholder, int rowWidth) {
    QTextLayout layout(withLineSeparators(text), rowFont(font, placeholder));
    const qreal lines = layOut(layout, textWidth(rowWidth));
    const int textHeight = std::max(qCeil(lines), QFontMetrics(font).height());
    return textHeight + 2 * kBandPadding + kRowGap;
}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The width is the view's; a small hint keeps the list from widening the page.
    if (const auto* list = qobject_cast<const HitList*>(option.widget)) {
        return {kTextIndent * 2, list->rowHeight(index.row())};
    }
    return {kTextIndent * 2,
            rowHeight(index.data().toString(), option.font,
                      index.data(HitListModel::PlaceholderRole).toBool(), option.rect.width())};
}

void HitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const {
    const bool placeholder = index.data(HitListModel::PlaceholderRole).toBool();
    const QColor accent = placeholder ? QColor(0xB0, 0xB7, 0xBF) : chrome::Theme::primary();
    const QRectF band = QRectF(option.rect).adjusted(0, kRowGap / 2.0, 0, -kRowGap / 2.0);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(placeholder ? MyColors::light : tint(chrome::Theme::primary(), 0.09));
    painter->drawRoundedRect(band, kBandRadius, kBandRadius);
    // The accent stripe follows the band's rounded left edge.
    painter->setClipRect(QRectF(band.left(), band.top(), kAccentWidth, band.height()));
    painter->setBrush(accent);
    painter->drawRoundedRect(band, kBandRadius, kBandRadius);
    painter->setClipping(false);
    if (option.state & QStyle::State_HasFocus) {
        painter->setPen(QPen(accent, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(band.adjusted(1, 1, -1, -1), kBandRadius, kBandRadius);
    }

    const QRect textRect =
        band.toAlignedRect().adjusted(kTextIndent, kBandPadding, -kTextIndent / 2, -kBandPadding);
    QTextLayout layout(withLineSeparators(index.data().toString()),
                       rowFont(option.font, placeholder));
    layOut(layout, textRect.width());
    painter->setPen(placeholder ? QColor(0x5F, 0x6B, 0x76) : MyColors::dark);
    painter->setClipRect(textRect);
    layout.draw(painter, textRect.topLeft());
    painter->restore();
}

HitList::HitList(QWidget* parent) : QListView(parent), model_(new HitListModel(this)) {
    measureTimer_.setSingleShot(true);
    measureTimer_.setInterval(0);
    connect(&measureTimer_, &QTimer::timeout, this, [this] {
        if (isVisible() && viewport()->width() != measuredWidth_) measureRows();
    });
    setModel(model_);
    setItemDelegate(new HitDelegate(this));
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    remeasure();
}

void HitList::setHits(std::shared_ptr<const Json> hits) {
    model_->setHits(std::move(hits));
    remeasure();
}

void HitList::remeasure() {
    rowHeights_.clear();
    measuredWidth_ = -1;
    // Until then, rows of one line each: a long list shows at once that the page will scroll,
    // so that the rows are measured once, at the width they will have.
    unmeasuredRowHeight_ = HitDelegate::rowHeight(QString(), font(), false, viewport()->width());
    fitHeight(qint64(model_->rowCount()) * unmeasuredRowHeight_);
    measureSoon();
}

void HitList::measureSoon() {
    // A timer rather than a posted call: it fires once the posted events are handled, among
    // them the layouts that the change set off, which decide the list's width (and whether
    // the page shows its scroll bar). A list that does not show measures once it shows.
    if (!measureTimer_.isActive()) measureTimer_.start();
}

void HitList::fitHeight(qint64 rowsHeight) {
    setFixedHeight(int(std::min<qint64>(rowsHeight + 2 * frameWidth(), QWIDGETSIZE_MAX)));
}

int HitList::rowHeight(int row) const {
    if (row >= 0 && std::size_t(row) < rowHeights_.size()) return rowHeights_[std::size_t(row)];
    return unmeasuredRowHeight_;
}

void HitList::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid()) scrollPageTo(this, visualRect(index));
}

void HitList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) remeasure();
}

void HitList::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    if (viewport()->width() != measuredWidth_) measureSoon();
}

void HitList::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    if (viewport()->width() != measuredWidth_) measureSoon();
}

void HitList::measureRows() {
    const int width = viewport()->width();
    const int rows = model_->rowCount();
    rowHeights_.clear();
    rowHeights_.reserve(std::size_t(rows));
    qint64 total = 0;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model_->index(row);
        rowHeights_.push_back(
            HitDelegate::rowHeight(index.data().toString(), font(),
                                   index.data(HitListModel::PlaceholderRole).toBool(), width));
        total += rowHeights_.back();
    }
    measuredWidth_ = width;
    fitHeight(total);
    doItemsLayout();
}

}  // namespace delivery

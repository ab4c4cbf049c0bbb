#include "hit_list.h"

#include <QEvent>
#include <QPainter>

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

}  // namespace

int HitDelegate::rowHeight(const QFont& font) {
    return QFontMetrics(font).height() + 2 * kBandPadding + kRowGap;
}

QSize HitDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // The width is the view's; a small hint keeps the list from widening the page.
    return {kTextIndent * 2, rowHeight(option.font)};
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

    QFont font = option.font;
    font.setItalic(placeholder);
    painter->setFont(font);
    painter->setPen(placeholder ? QColor(0x5F, 0x6B, 0x76) : MyColors::dark);
    const QRect textRect = band.toAlignedRect().adjusted(kTextIndent, 0, -kTextIndent / 2, 0);
    const QString text =
        QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, textRect.width());
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}

HitList::HitList(QWidget* parent) : QListView(parent), model_(new HitListModel(this)) {
    setModel(model_);
    setItemDelegate(new HitDelegate(this));
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The page scrolls, not the list, so keyboard focus stays with the page.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fitHeightToRows();
}

void HitList::setHits(std::shared_ptr<const Json> hits) {
    model_->setHits(std::move(hits));
    fitHeightToRows();
}

void HitList::changeEvent(QEvent* event) {
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitHeightToRows();
}

void HitList::fitHeightToRows() {
    // Uniform rows: the height is known without laying a single row out.
    const qint64 height = qint64(model_->rowCount()) * rowHeight() + 2 * frameWidth();
    setFixedHeight(int(std::min<qint64>(height, QWIDGETSIZE_MAX)));
}

}  // namespace delivery

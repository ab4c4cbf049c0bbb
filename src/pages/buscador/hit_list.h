#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <memory>

#include "providers/json/json.h"

namespace delivery {

class HitListModel;

// Paints a hit as a compact row: its text on one line over a rounded band in a light tint of
// the theme's primary colour; placeholder rows in grey italics. Every row has the same height,
// so a list of any length lays out at once.
class HitDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static int rowHeight(const QFont& font);
};

// The list of hits, as tall as its rows: it never scrolls by itself but with the page around
// it. Only the rows inside the page's visible part are ever drawn.
class HitList final : public QListView {
    Q_OBJECT
public:
    explicit HitList(QWidget* parent = nullptr);

    void setHits(std::shared_ptr<const Json> hits);
    HitListModel* hitModel() const { return model_; }
    int rowHeight() const { return HitDelegate::rowHeight(font()); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitHeightToRows();

    HitListModel* model_;
};

}  // namespace delivery

#pragma once

#include <QListView>
#include <QStyledItemDelegate>
#include <QTimer>
#include <memory>
#include <vector>

#include "providers/json/json.h"

namespace delivery {

class HitListModel;

// Paints a hit as a row: its whole text, wrapped to the row's width with its own line breaks
// kept, over a rounded band in a light tint of the theme's primary colour; placeholder rows in
// grey italics. The current row wears a ring while the list has the keyboard focus. A row is as
// tall as its text (HitList measures it).
class HitDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of a row of `rowWidth` showing `text` in `font`.
    static int rowHeight(const QString& text, const QFont& font, bool placeholder, int rowWidth);
};

// The list of hits, as tall as its rows: it never scrolls by itself but with the page around
// it, and only the rows inside the page's visible part are drawn. Each row's height is measured
// once for the list's width, and again when the width or the font changes. The arrow keys move
// through the rows, bringing each into sight; screen readers read each row's whole text.
class HitList final : public QListView {
    Q_OBJECT
public:
    explicit HitList(QWidget* parent = nullptr);

    void setHits(std::shared_ptr<const Json> hits);
    HitListModel* hitModel() const { return model_; }
    // The measured height of a row at the list's present width; one line's until measured.
    int rowHeight(int row) const;
    // Whether the rows are measured for the list's present width and font.
    bool rowsMeasured() const {
        return measuredWidth_ >= 0 && measuredWidth_ == viewport()->width();
    }

    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Forgets the measured heights and measures again soon.
    void remeasure();
    // Measures the rows once the event loop turns, if the list shows and its width changed.
    void measureSoon();
    // Measures every row for the present width and font, lays the rows out again and makes the
    // list as tall as they are.
    void measureRows();
    void fitHeight(qint64 rowsHeight);

    HitListModel* model_;
    std::vector<int> rowHeights_;
    int unmeasuredRowHeight_ = 0;
    int measuredWidth_ = -1;
    QTimer measureTimer_;
};

}  // namespace delivery

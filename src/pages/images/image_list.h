#pragma once

#include <QWidget>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace delivery {

// The rows of the images page: for each file name a near-white box 150 high holding the
// picture and the row's button side by side, with equal free space around them. The list
// takes the full height of its rows; the page scrolls it.
//
// Only the rows near the part that shows are widgets, so a list of thousands of names costs
// a screenful of rows. The page tells the list what shows (setVisibleArea) whenever that
// moves; the list makes at once the rows within half a screen of it, and deletes the rows
// more than a screen away when asked (dropFarRows), never the row holding the keyboard focus.
// A new list of names makes the rows in sight at once and those near them right after the
// list is next drawn.
// A row made again shows its picture from the shared picture cache. Until the page tells it
// anything (a page beneath others, not laid out yet) the list takes its top 1080 units as
// what shows.
//
// The list stays for the life of its page. A new list of names keeps the made rows of the
// names it still holds near what shows (their pictures stay loaded) and makes the missing ones.
class ImageList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 150;
    static constexpr int kSideInset = 10;
    // Compact list rows keep a little space above and below the box.
    static constexpr int kRowVerticalInset = 4;
    static constexpr int kRowHeight = kBoxHeight + 2 * kRowVerticalInset;
    static constexpr int kDefaultVisibleHeight = 1080;
    static const QColor kBoxColor;

    // Makes the picture and the button of a row for a file name.
    using RowFactory = std::function<std::pair<QWidget*, QWidget*>(const std::string& name)>;

    explicit ImageList(RowFactory makeRow, QWidget* parent = nullptr);

    const std::vector<std::string>& names() const { return names_; }
    void setNames(const std::vector<std::string>& names);

    // The part of the list that shows, in its own coordinates.
    void setVisibleArea(const QRect& area);
    // Deletes the rows more than a screen's height away from the part that shows.
    void dropFarRows();

    // The widget of the row at `index`, or null while that row is not made.
    QWidget* madeRow(std::size_t index) const;
    std::size_t madeRowCount() const { return rows_.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QWidget* button = nullptr;
    };
    // Rows [first, last) of the current names.
    struct Span {
        std::size_t first = 0;
        std::size_t last = 0;
        bool holds(std::size_t index) const { return index >= first && index < last; }
    };

    Span rowsWithin(int margin) const;
    Row makeRow(const std::string& name);
    void place(std::size_t index, QWidget* row) const;
    void makeMissing(Span span);
    // Children, keyboard focus and widths follow the rows made, in the order shown.
    void arrange();
    void updateWidths();
    const Row* rowWithFocus(std::size_t* index) const;

    RowFactory makeRow_;
    std::vector<std::string> names_;
    std::map<std::size_t, Row> rows_;
    // Where the rows' buttons join the window's tab chain: right after the widgets before
    // the list, before those after it. Hidden and never focused.
    QWidget* tabAnchor_ = nullptr;
    int visibleTop_ = 0;
    int visibleHeight_ = kDefaultVisibleHeight;
    int minimumWidth_ = 0;
    int preferredWidth_ = 0;
    bool nearRowsPending_ = false;  // rows near what shows, made after the next paint
};

}  // namespace delivery

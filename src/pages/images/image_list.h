#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QVBoxLayout;

namespace delivery {

// The rows of the images page: for each file name a near-white box 150 high holding the
// picture and the row's button side by side, with equal free space around them. The list
// takes the full height of its rows; the page scrolls it.
//
// The list stays for the life of its page. A new list of names keeps the rows of the names it
// still holds (their pictures stay loaded), makes rows only for names it did not hold, and lays
// them out in the new order.
class ImageList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 150;
    static constexpr int kSideInset = 10;
    static const QColor kBoxColor;

    // Makes the picture and the button of a row for a file name.
    using RowFactory = std::function<std::pair<QWidget*, QWidget*>(const std::string& name)>;

    explicit ImageList(RowFactory makeRow, QWidget* parent = nullptr);

    const std::vector<std::string>& names() const { return names_; }
    void setNames(const std::vector<std::string>& names);
    // Lets go of the pictures of the rows that lie wholly outside `band` (in this widget's
    // coordinates); they load again when they are next painted.
    void releasePicturesOutside(const QRect& band);

private:
    QWidget* makeRow(const std::string& name);

    RowFactory makeRow_;
    std::vector<std::string> names_;
    std::vector<QWidget*> rows_;
    QVBoxLayout* column_ = nullptr;
};

}  // namespace delivery

#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QVBoxLayout;

namespace delivery {

// The rows of the images page: for each file name a near-white box 150 high holding the
// picture and the row's button side by side, with equal free space around them. The list
// takes the full height of its rows; the page scrolls it. It remembers the names it was
// built from, so the page rebuilds it only when the list really changed.
class ImageList final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBoxHeight = 150;
    static constexpr int kSideInset = 10;
    static const QColor kBoxColor;

    explicit ImageList(std::vector<std::string> names, QWidget* parent = nullptr);

    const std::vector<std::string>& names() const { return names_; }
    void addRow(QWidget* picture, QWidget* button);
    // Lets go of the pictures of the rows that lie wholly outside `band` (in this widget's
    // coordinates); they load again when they are next painted.
    void releasePicturesOutside(const QRect& band);

private:
    std::vector<std::string> names_;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace delivery

#include "image_list.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <map>

#include "picture_view.h"

namespace delivery {
namespace {

// Compact list rows keep a little space above and below the box.
constexpr int kRowVerticalInset = 4;

}  // namespace

const QColor ImageList::kBoxColor = QColor::fromRgba(0xFFFDFEFD);

ImageList::ImageList(RowFactory makeRow, QWidget* parent)
    : QWidget(parent), makeRow_(std::move(makeRow)) {
    setObjectName(QStringLiteral("imageList"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(0);
}

void ImageList::setNames(const std::vector<std::string>& names) {
    if (names == names_) return;
    // Rows made now are made in the order shown; rows kept may need to move.
    const bool rowsKept = !rows_.empty();
    std::multimap<std::string, QWidget*> kept;
    for (std::size_t i = 0; i < names_.size(); ++i) kept.emplace(names_[i], rows_[i]);

    std::vector<QWidget*> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) {
        if (const auto it = kept.find(name); it != kept.end()) {
            rows.push_back(it->second);
            kept.erase(it);
        } else {
            rows.push_back(makeRow(name));
        }
    }
    for (auto& [name, row] : kept) delete row;
    for (QWidget* row : rows) column_->removeWidget(row);
    for (QWidget* row : rows) {
        column_->addWidget(row);
        row->show();
    }
    if (rowsKept) {
        // Children and keyboard focus in the order shown, as for rows made in order.
        for (QWidget* row : rows) row->raise();
        for (std::size_t i = 1; i < rows.size(); ++i) QWidget::setTabOrder(rows[i - 1], rows[i]);
    }
    names_ = names;
    rows_ = std::move(rows);
}

QWidget* ImageList::makeRow(const std::string& name) {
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
    return row;
}

void ImageList::releasePicturesOutside(const QRect& band) {
    for (PictureView* picture : findChildren<PictureView*>()) {
        const QRect place(picture->mapTo(this, QPoint(0, 0)), picture->size());
        if (!place.intersects(band)) picture->release();
    }
}

}  // namespace delivery

#include "image_list.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "picture_view.h"

namespace delivery {
namespace {

// Compact list rows keep a little space above and below the box.
constexpr int kRowVerticalInset = 4;

}  // namespace

const QColor ImageList::kBoxColor = QColor::fromRgba(0xFFFDFEFD);

ImageList::ImageList(std::vector<std::string> names, QWidget* parent)
    : QWidget(parent), names_(std::move(names)) {
    setObjectName(QStringLiteral("imageList"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
}

void ImageList::addRow(QWidget* picture, QWidget* button) {
    auto* row = new QWidget;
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
    rows_->addWidget(row);
}

void ImageList::releasePicturesOutside(const QRect& band) {
    for (PictureView* picture : findChildren<PictureView*>()) {
        const QRect place(picture->mapTo(this, QPoint(0, 0)), picture->size());
        if (!place.intersects(band)) picture->release();
    }
}

}  // namespace delivery

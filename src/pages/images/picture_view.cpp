#include "picture_view.h"

#include <QGuiApplication>
#include <QPainter>

#include "providers/async/async_guard.h"
#include "utils/pictures/picture_decoder.h"
#include "utils/pictures/picture_loader.h"

namespace delivery {
namespace {

const QColor kPlaceholderFill = QColor::fromRgba(0xFFECEFF1);
const QColor kMarkColor = QColor::fromRgba(0xFF90A4AE);

// A small landscape (frame, hill, sun) struck through.
void paintBrokenPictureMark(QPainter& p, const QRectF& area) {
    // On a 120 by 120 placeholder the side is 48, so the frame is 48 wide and 38.4 high, and its
    // top left corner lies 24 left of and 24 above the centre.
    const qreal side = std::min(area.width(), area.height()) * 0.4;
    const QRectF frame(area.center() - QPointF(side / 2, side / 2), QSizeF(side, side * 0.8));
    p.setPen(QPen(kMarkColor, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 2, 2);
    const QPointF hill[] = {frame.bottomLeft(), frame.center() + QPointF(-side * 0.1, 0),
                            frame.bottomRight()};
    p.drawPolyline(hill, 3);
    p.drawEllipse(frame.topRight() + QPointF(-side * 0.25, side * 0.22), side * 0.08, side * 0.08);
    p.drawLine(frame.topLeft() + QPointF(-4, -4), frame.bottomRight() + QPointF(4, 4));
}

}  // namespace

PictureView::PictureView(Loader loader, QSize box) : loader_(std::move(loader)), box_(box) {
    setObjectName(QStringLiteral("picture"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

PictureView* PictureView::fromUrl(pictures::PictureLoader* loader, const std::string& url,
                                  QSize box) {
    // With an empty loader function the view still waits for its first paint; load() then shows a
    // null image, which counts as failed.
    if (!loader) return new PictureView(nullptr, box);
    auto* view = new PictureView(
        [loader, url](QSize fitBox, qreal ratio) { return loader->load(url, fitBox, ratio); }, box);
    // What is cached shows at once, without a placeholder in between.
    if (auto hit = loader->cached(url, box, devicePixelRatio())) {
        // Marked as requested so that the first paint does not queue a load for a picture already
        // here. Nobody can be connected to statusChanged() yet, so a caller learns of a cache hit
        // from status().
        view->requested_ = true;
        view->show(*hit);
    }
    return view;
}

PictureView* PictureView::fromFile(pictures::PictureLoader* loader, const QString& path,
                                   QSize box) {
    auto* view = forFiles(loader);
    view->setFile(path, box);
    return view;
}

PictureView* PictureView::forFiles(pictures::PictureLoader* loader) {
    auto* view = new PictureView(nullptr, QSize());
    view->files_ = loader;
    return view;
}

void PictureView::setFile(const QString& path, QSize box) {
    box_ = box;
    loader_ = nullptr;
    if (files_) {
        loader_ = [loader = files_, path](QSize fitBox, qreal ratio) {
            return loader->loadFile(path, fitBox, ratio);
        };
    }
    // A load started under generation 1 finds 2 here when it answers late, and its image is
    // dropped.
    ++generation_;
    image_ = QImage();
    status_ = Status::Loading;
    // Lets the next paint, or a direct call to load(), start the new loader.
    requested_ = false;
    updateGeometry();
    update();
    Q_EMIT statusChanged(status_);
}

qreal PictureView::devicePixelRatio() { return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0; }

void PictureView::load() {
    // Several paints can each queue a call before the first one runs; only that first call gets
    // past this line.
    if (requested_) return;
    requested_ = true;
    if (!loader_) {
        show(QImage());
        return;
    }
    async::startDetached(this, loader_(box_, devicePixelRatio()),
                         [this, generation = generation_](QImage image) {
                             if (generation == generation_) show(image);
                         });
}

void PictureView::show(const QImage& image) {
    image_ = image;
    status_ = image.isNull() ? Status::Failed : Status::Shown;
    // The size hint moves from the placeholder's size to the picture's own, so the layout has to
    // ask for it again.
    updateGeometry();
    update();
    Q_EMIT statusChanged(status_);
}

void PictureView::setDisplayBound(QSize bound) {
    if (bound == displayBound_) return;
    displayBound_ = bound;
    updateGeometry();
    update();
}

QSize PictureView::sizeHint() const {
    if (status_ == Status::Shown) {
        const QSize natural = image_.deviceIndependentSize().toSize();
        return displayBound_.isValid()
                   ? pictures::PictureDecoder::fittedSize(natural, displayBound_)
                   : natural;
    }
    // In a box of 1000 by 150 this is 120 by 120, in one of 1000 by 90 it is 120 by 90. Before the
    // first setFile() the box is invalid, and so is the hint.
    return kPlaceholderSize.boundedTo(box_);
}

void PictureView::paintEvent(QPaintEvent*) {
    if (!requested_) {
        // Loading may answer at once from the cache; not inside a paint event.
        QMetaObject::invokeMethod(this, &PictureView::load, Qt::QueuedConnection);
    }
    QPainter p(this);
    if (status_ == Status::Shown) {
        // Drawn at its natural size; only a row too narrow for it makes it smaller.
        const QSizeF natural = image_.deviceIndependentSize();
        // Natural size is kept only if both sides fit: a picture of 400 by 150 in a widget of 200
        // by 150 is drawn at 200 by 75.
        const QSizeF shown = natural.boundedTo(size()) == natural
                                 ? natural
                                 : natural.scaled(QSizeF(size()), Qt::KeepAspectRatio);
        QRectF target(QPointF(), shown);
        target.moveCenter(QRectF(rect()).center());
        p.setRenderHint(QPainter::SmoothPixmapTransform, shown != natural);
        p.drawImage(target, image_);
        return;
    }
    const QRectF area = QRectF(QPointF(), QSizeF(sizeHint()))
                            .translated((width() - sizeHint().width()) / 2.0,
                                        (height() - sizeHint().height()) / 2.0);
    p.fillRect(area, kPlaceholderFill);
    if (status_ == Status::Failed) {
        p.setRenderHint(QPainter::Antialiasing);
        paintBrokenPictureMark(p, area);
    }
}

}  // namespace delivery

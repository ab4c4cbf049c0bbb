#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

namespace delivery {

namespace pictures {
class PictureLoader;
}

// A picture that loads itself the first time it is painted, so rows scrolled out of sight
// and pages lying beneath others fetch nothing until they are seen. It shows at its natural
// size, never larger than its box; a neutral square stands in while it loads, and a
// broken-picture mark when it cannot be fetched or decoded.
class PictureView final : public QWidget {
    Q_OBJECT
public:
    enum class Status { Loading, Shown, Failed };

    // The picture at `url`, fetched through the shared loader (null: shows the failure mark).
    static PictureView* fromUrl(pictures::PictureLoader* loader, const std::string& url, QSize box);
    // A local file, decoded off the UI thread.
    static PictureView* fromFile(pictures::PictureLoader* loader, const QString& path, QSize box);
    // A view for local files that shows nothing until setFile() names one.
    static PictureView* forFiles(pictures::PictureLoader* loader);

    // Shows the local file at `path`, read anew from disk and decoded no larger than `box`, in
    // place of what the view showed: the view stays, a load still under way is dropped. Only for
    // views made by forFiles() or fromFile().
    void setFile(const QString& path, QSize box);

    Status status() const { return status_; }
    const QImage& image() const { return image_; }
    // Starts loading now instead of at the first paint.
    void load();
    // The largest size it is shown at: a larger picture is scaled down to fit, keeping its
    // proportions. None by default.
    void setDisplayBound(QSize bound);

    QSize sizeHint() const override;
    // A view with a display bound has chosen its size within it and keeps it; the others may
    // be squeezed by a row too narrow for them.
    QSize minimumSizeHint() const override {
        return displayBound_.isValid() ? sizeHint() : QSize(1, 1);
    }

    static constexpr QSize kPlaceholderSize{120, 120};

Q_SIGNALS:
    void statusChanged(PictureView::Status status);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    using Loader = std::function<QCoro::Task<QImage>(QSize box, qreal devicePixelRatio)>;
    PictureView(Loader loader, QSize box);

    void show(const QImage& image);
    static qreal devicePixelRatio();

    Loader loader_;
    // Where local files are read, for setFile().
    pictures::PictureLoader* files_ = nullptr;
    // Counts the pictures shown in turn; a load answers only for the picture it was started for.
    int generation_ = 0;
    QSize box_;
    QSize displayBound_;
    QImage image_;
    Status status_ = Status::Loading;
    bool requested_ = false;
};

}  // namespace delivery

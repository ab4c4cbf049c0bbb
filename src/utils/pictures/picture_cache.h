#pragma once

#include <QCache>
#include <QImage>
#include <QString>
#include <optional>

namespace delivery::pictures {

// Decoded pictures by key, bounded by the bytes they hold; the least recently used go first.
// Images are implicitly shared, so a picture on screen costs no second copy here.
class PictureCache {
public:
    explicit PictureCache(qint64 maxBytes) : images_(maxBytes) {}

    std::optional<QImage> find(const QString& key);
    // A picture larger than the whole cache is not kept.
    void insert(const QString& key, const QImage& image);

    qint64 usedBytes() const { return images_.totalCost(); }
    qint64 maxBytes() const { return images_.maxCost(); }
    qsizetype count() const { return images_.count(); }

private:
    QCache<QString, QImage> images_;
};

}  // namespace delivery::pictures

/*
 * Charges each stored picture its size in bytes and returns lookups as shallow copies, which stay
 * valid after eviction.
 */
#include "picture_cache.h"

namespace delivery::pictures {

std::optional<QImage> PictureCache::find(const QString& key) {
    if (const QImage* image = images_.object(key)) return *image;
    return std::nullopt;
}

void PictureCache::insert(const QString& key, const QImage& image) {
    // The cache owns the new image. The cost is at least 1, so even a null image counts towards
    // the limit.
    images_.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
}

}  // namespace delivery::pictures

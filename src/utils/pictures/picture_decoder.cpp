#include "picture_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace delivery::pictures {
namespace {

constexpr qint64 kBytesPerPixel = 4;
// The JPEG decoder asked for a smaller size decodes at (up to 8 times) less per side, so it
// never allocates the full picture. The others decode it whole and scale afterwards; the WebP
// one even allocates its frame itself, past the reader's allocation limit, so only the check
// of the declared size below stands between a WebP bomb and the memory.
constexpr qint64 kScaledDecodeAreaFactor = 64;

bool decodesScaled(const QByteArray& format) { return format == "jpeg"; }

bool turnsSideways(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

}  // namespace

bool PictureDecoder::withinLimits(QSize declared, const QByteArray& format) {
    if (!declared.isValid() || declared.isEmpty()) return true;  // the allocation limit decides
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > kMaxSourcePixels) return false;
    const qint64 firstBuffer =
        pixels * kBytesPerPixel / (decodesScaled(format) ? kScaledDecodeAreaFactor : 1);
    return firstBuffer <= qint64(kDecodeAllocationLimitMiB) * 1024 * 1024;
}

QSize PictureDecoder::fittedSize(QSize natural, QSize box) {
    if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
    return natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PictureDecoder::decode(QIODevice* device, QSize box) {
    QImageReader reader(device);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!withinLimits(declared, reader.format())) return {};
    if (declared.isValid() && !declared.isEmpty()) {
        const bool sideways = turnsSideways(reader.transformation());
        const QSize upright = sideways ? declared.transposed() : declared;
        const QSize shown = fittedSize(upright, box);
        if (shown != upright) reader.setScaledSize(sideways ? shown.transposed() : shown);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // A picture whose size was unknown up front is fitted now.
    const QSize shown = fittedSize(image.size(), box);
    if (shown != image.size()) {
        image = image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // The formats the raster painter draws fastest.
    image.convertTo(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                            : QImage::Format_RGB32);
    return image;
}

QImage PictureDecoder::decode(const QByteArray& bytes, QSize box) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return decode(&buffer, box);
}

QImage PictureDecoder::decodeFile(const QString& path, QSize box) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return decode(&file, box);
}

}  // namespace delivery::pictures

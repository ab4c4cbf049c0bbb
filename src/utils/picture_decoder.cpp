#include "picture_decoder.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace delivery {
namespace {

constexpr qint64 kBytesPerPixel = 4;
// JPEG and WebP decoders asked for a smaller size decode at (up to 8 times) less per side, so
// they never allocate the full picture; the others decode it whole and scale afterwards.
constexpr qint64 kScaledDecodeAreaFactor = 64;

bool decodesScaled(const QByteArray& format) { return format == "jpeg" || format == "webp"; }

bool turnsSideways(QImageIOHandler::Transformations transformation) {
    return transformation.testFlag(QImageIOHandler::TransformationRotate90);
}

// Whether decoding a picture of this declared size can stay within the limits.
bool acceptableSize(QSize declared, bool scalesWhileDecoding) {
    if (!declared.isValid() || declared.isEmpty()) return true;  // the allocation limit decides
    const qint64 pixels = qint64(declared.width()) * declared.height();
    if (pixels > PictureDecoder::kMaxSourcePixels) return false;
    const qint64 firstBuffer =
        pixels * kBytesPerPixel / (scalesWhileDecoding ? kScaledDecodeAreaFactor : 1);
    return firstBuffer <= qint64(PictureDecoder::kDecodeAllocationLimitMiB) * 1024 * 1024;
}

}  // namespace

QSize PictureDecoder::fittedSize(QSize natural, QSize box) {
    if (natural.width() <= box.width() && natural.height() <= box.height()) return natural;
    return natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

QImage PictureDecoder::decode(QIODevice* device, QSize box) {
    QImageReader reader(device);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    reader.setAutoTransform(true);
    const QSize declared = reader.size();
    if (!acceptableSize(declared, decodesScaled(reader.format()))) {
        return {};
    }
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

}  // namespace delivery

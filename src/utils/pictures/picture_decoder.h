#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

namespace delivery::pictures {

// Turns encoded picture bytes into an image no larger than a box, with bounded memory: the
// size a file declares is checked before anything is decoded, decoders that can scale while
// decoding are asked to, and no single allocation may pass kDecodeAllocationLimitMiB. A file
// that declares an absurd size (a decompression bomb), is truncated beyond use or is no
// picture yields a null image.
struct PictureDecoder {
    // Largest decoded buffer any decoder may allocate.
    static constexpr int kDecodeAllocationLimitMiB = 64;
    // Largest picture accepted at all, even from decoders that scale while decoding.
    static constexpr qint64 kMaxSourcePixels = 400'000'000;

    // Whether a picture that declares this size in this format (as QImageReader names it) can
    // be decoded within the limits above. An unknown size is left to the allocation limit.
    static bool withinLimits(QSize declared, const QByteArray& format);

    // The size a picture of `natural` size is shown at: unchanged when it fits in `box`,
    // otherwise scaled down to fit, keeping its proportions.
    static QSize fittedSize(QSize natural, QSize box);

    // `box` is in device pixels. Pictures keep their orientation tag (turned upright).
    static QImage decode(QIODevice* device, QSize box);
    static QImage decode(const QByteArray& bytes, QSize box);
    static QImage decodeFile(const QString& path, QSize box);
};

}  // namespace delivery::pictures

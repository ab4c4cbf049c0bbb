#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

namespace delivery::testing {

// A picture of the given size with something on it, encoded in `format` ("PNG", "JPG", ...).
inline QByteArray encodedPicture(QSize size, const char* format, QColor color = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter(&image).fillRect(QRect(QPoint(), size / 2), Qt::yellow);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void putBigEndian(QByteArray& bytes, qsizetype at, quint32 value, int width) {
    for (int i = 0; i < width; ++i) {
        bytes[at + i] = static_cast<char>((value >> (8 * (width - 1 - i))) & 0xFF);
    }
}

// A real small PNG whose header claims `claimed` pixels: what a decompression bomb looks like
// to a decoder before it allocates.
inline QByteArray pngClaiming(QSize claimed) {
    QByteArray png = encodedPicture(QSize(8, 8), "PNG");
    const qsizetype ihdr = png.indexOf("IHDR");
    putBigEndian(png, ihdr + 4, claimed.width(), 4);
    putBigEndian(png, ihdr + 8, claimed.height(), 4);
    putBigEndian(png, ihdr + 17, crc32(png.mid(ihdr, 17)), 4);
    return png;
}

// A real small JPEG whose frame header claims `claimed` pixels.
inline QByteArray jpegClaiming(QSize claimed) {
    QByteArray jpeg = encodedPicture(QSize(8, 8), "JPG");
    const qsizetype sof = jpeg.indexOf("\xFF\xC0");
    putBigEndian(jpeg, sof + 5, claimed.height(), 2);
    putBigEndian(jpeg, sof + 7, claimed.width(), 2);
    return jpeg;
}

// A GIF of one pixel on a logical screen of `screen` pixels (Qt writes no GIF of its own).
inline QByteArray gifWithScreen(QSize screen) {
    QByteArray gif(
        "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
        ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
        35);
    gif[6] = static_cast<char>(screen.width() & 0xFF);
    gif[7] = static_cast<char>(screen.width() >> 8);
    gif[8] = static_cast<char>(screen.height() & 0xFF);
    gif[9] = static_cast<char>(screen.height() >> 8);
    return gif;
}

}  // namespace delivery::testing

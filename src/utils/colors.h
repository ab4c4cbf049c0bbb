#pragma once

#include <QColor>

namespace delivery {

// The application's palette. ARGB values; blue is deliberately translucent (alpha 0xAC).
struct MyColors {
    static inline const QColor yellow = QColor::fromRgba(0xFFF8E801);  // header background
    static inline const QColor red = QColor::fromRgba(0xFFF60C04);     // page button outline
    static inline const QColor light = QColor::fromRgba(0xFFF3F5F7);   // page button fill
    static inline const QColor blue = QColor::fromRgba(0xAC2004F6);    // titles, button labels
    static inline const QColor orange = QColor::fromRgba(0xFFB79108);  // form field icons
    static inline const QColor dark = QColor::fromRgba(0xFF011224);    // form field hints
};

}  // namespace delivery

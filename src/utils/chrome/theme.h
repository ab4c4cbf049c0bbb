#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>

class QApplication;

namespace delivery::chrome {

// The application's look: base family "Arial" for every text without a family of its own,
// a primary colour outside the palette, and one locale, en_US.
struct Theme {
    static inline const QString title = QStringLiteral("Delivery app title");
    static inline const QString fontFamily = QStringLiteral("Arial");
    static inline const QString headerFontFamily = QStringLiteral("Roboto");
    static QColor primary() { return QColor::fromRgba(0xFFFF0554); }
    static QLocale locale() { return QLocale(QLocale::English, QLocale::UnitedStates); }
    // Body text size in logical pixels.
    static constexpr int fontPixelSize = 14;

    static QFont baseFont();
    // Applies font, palette, locale and title to the whole application.
    static void apply(QApplication& app);
};

}  // namespace delivery::chrome

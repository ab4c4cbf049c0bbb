#pragma once

#include <QColor>
#include <QRect>
#include <optional>

#include "options.h"

class QPainter;

namespace delivery::chrome {

// What a StyledButton draws under its label in one state: a soft shadow line below, the
// rounded fill, a tint over it, the border and the keyboard focus ring.
struct OutlineLook {
    QColor fill;
    QColor tint;  // transparent: none
    std::optional<BorderSide> border;
    QColor focusRing;  // transparent: none
    qreal radius = 5;
};

// Paints the outline into `area` (in the painter's logical pixels), antialiased.
void paintButtonOutline(QPainter& p, const QRect& area, const OutlineLook& look);

// The same pixels as paintButtonOutline(), drawn from a picture made once per height, look and
// screen density and stretched across the width: only the rounded ends differ from one width
// to the next, and the middle is the same column repeated. A list of a thousand buttons of one
// height rasterises its outline once instead of once per button and paint.
void drawButtonOutline(QPainter& p, const QRect& area, const OutlineLook& look);

}  // namespace delivery::chrome

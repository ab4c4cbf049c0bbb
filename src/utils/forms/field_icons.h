#pragma once

#include <QColor>
#include <QIcon>

namespace delivery::forms {

// The leading icons of the form fields, drawn in one colour.
QIcon envelopeIcon(const QColor& color);
QIcon keyIcon(const QColor& color);

}  // namespace delivery::forms

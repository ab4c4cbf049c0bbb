/*
 * Puts a vertical layout without margins into a widget of its own, appends that to the column and
 * returns the layout to fill.
 */
#include "column_section.h"

#include <QVBoxLayout>
#include <QWidget>

namespace delivery::widgets {

QVBoxLayout* addSection(QVBoxLayout* column, int spacing) {
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    column->addWidget(block);
    return layout;
}

}  // namespace delivery::widgets

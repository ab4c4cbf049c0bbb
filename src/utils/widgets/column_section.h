#pragma once

class QVBoxLayout;

namespace delivery::widgets {

// A block of a page's column whose widgets stand `spacing` apart. A page whose column itself
// has no spacing sets its blocks exactly the gaps it adds between them apart; in a spaced
// column a spacer would stand between two spacings and the gap would grow by one of them.
QVBoxLayout* addSection(QVBoxLayout* column, int spacing);

}  // namespace delivery::widgets

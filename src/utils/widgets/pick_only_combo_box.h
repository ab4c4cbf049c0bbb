#pragma once

#include <QComboBox>

namespace delivery::widgets {

// A dropdown selector that changes its choice only when the user picks an entry from its open
// list (a click, or Enter on the highlighted entry). Closed, it lets the mouse wheel scroll
// the page under the pointer, and the arrow keys open the list instead of stepping through
// the entries; typing does not jump to an entry. Every pick reports activated(), also of the
// entry already chosen.
class PickOnlyComboBox final : public QComboBox {
    Q_OBJECT
public:
    explicit PickOnlyComboBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace delivery::widgets

#pragma once

class QWidget;

namespace delivery {

namespace shell {
struct PageContext;
}

// The side drawer: six buttons, one per page, each pushing its route on the page's
// navigation stack. The drawer stays open; the new page simply covers it.
class Menu {
public:
    static QWidget* getDrawer(const shell::PageContext& context);
};

}  // namespace delivery

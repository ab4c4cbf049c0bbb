#include "login.h"

#include "utils/menu.h"

namespace delivery {

Login::Login(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("LOGIN"))));
    setDrawer(Menu::getDrawer(context));
    setBody(new QWidget);
}

}  // namespace delivery

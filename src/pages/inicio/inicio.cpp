#include "inicio.h"

#include "utils/menu.h"

namespace delivery {

Inicio::Inicio(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("INICIO"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(new QWidget);
}

}  // namespace delivery

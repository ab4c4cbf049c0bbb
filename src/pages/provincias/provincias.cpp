#include "provincias.h"

#include "utils/menu.h"

namespace delivery {

Provincias::Provincias(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("provincias y poblaciones"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(new QWidget);
}

}  // namespace delivery

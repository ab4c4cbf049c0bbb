#include "buscador.h"

#include "utils/menu.h"

namespace delivery {

Buscador::Buscador(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("BUSCADOR"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(new QWidget);
}

}  // namespace delivery

#include "registro.h"

#include "utils/menu.h"

namespace delivery {

Registro::Registro(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("REGISTRO"))));
    setDrawer(Menu::getDrawer(context));
    setBody(new QWidget);
}

}  // namespace delivery

#include "images.h"

#include "utils/menu.h"

namespace delivery {

Images::Images(const PageContext& context, QWidget* parent) : PageFrame(parent) {
    setHeader(components_.appbar(Components::appbarOptions(QStringLiteral("IMAGES"))));
    setDrawer(Menu::getDrawer(context));
    setBody(new QWidget);
}

}  // namespace delivery

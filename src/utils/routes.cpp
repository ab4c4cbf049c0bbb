#include "routes.h"

#include <QWidget>

#include "components.h"
#include "page_chrome.h"
#include "page_frame.h"

namespace delivery {
namespace {

// A page that so far wears only its chrome: header with its title and the drawer.
PageBuilder chromeOnly(const char* title) {
    return [title](const PageContext& context) -> QWidget* {
        Components components;
        auto* frame = makePageFrame(context, components, QString::fromUtf8(title));
        frame->setBody(new QWidget);
        return frame;
    };
}

}  // namespace

RouteTable appRoutes() {
    return {
        {QStringLiteral("inicio"), chromeOnly("INICIO")},
        {QStringLiteral("registro"), chromeOnly("REGISTRO")},
        {QStringLiteral("login"), chromeOnly("LOGIN")},
        {QStringLiteral("provincias"), chromeOnly("provincias y poblaciones")},
        {QStringLiteral("buscador"), chromeOnly("BUSCADOR")},
        {QStringLiteral("images"), chromeOnly("IMAGES")},
    };
}

}  // namespace delivery

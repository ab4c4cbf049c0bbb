/*
 * Maps each route name to a function that builds its page, so the navigator can create pages by
 * name without knowing their classes.
 */
#include "routes.h"

#include "pages/buscador/buscador.h"
#include "pages/images/images.h"
#include "pages/inicio/inicio.h"
#include "pages/login/login.h"
#include "pages/provincias/provincias.h"
#include "pages/registro/registro.h"

namespace delivery::app {
namespace {

// Captures nothing, so each call makes a new page from the context alone; the caller receives it
// as a bare pointer.
template <typename Page>
shell::PageBuilder builder() {
    return [](const shell::PageContext& context) -> QWidget* { return new Page(context); };
}

}  // namespace

shell::RouteTable appRoutes() {
    return {
        {QStringLiteral("inicio"), builder<Inicio>()},
        {QStringLiteral("registro"), builder<Registro>()},
        {QStringLiteral("login"), builder<Login>()},
        {QStringLiteral("provincias"), builder<Provincias>()},
        {QStringLiteral("buscador"), builder<Buscador>()},
        {QStringLiteral("images"), builder<Images>()},
    };
}

}  // namespace delivery::app

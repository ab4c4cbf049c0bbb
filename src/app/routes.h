#pragma once

#include "utils/shell/navigator.h"

namespace delivery::app {

// The six routes of the application, in order: inicio, registro, login, provincias,
// buscador, images.
shell::RouteTable appRoutes();

}  // namespace delivery::app

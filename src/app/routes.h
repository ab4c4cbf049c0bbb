#pragma once

#include "utils/navigator.h"

namespace delivery {

// The six routes of the application, in order: inicio, registro, login, provincias,
// buscador, images.
RouteTable appRoutes();

}  // namespace delivery

#pragma once

#include <httplib.h>

#include "api/api_context.h"

namespace delivery {

// POST "/registro" and POST "/login".
void addAccountRoutes(httplib::Server& server, ApiContext& api);

}  // namespace delivery

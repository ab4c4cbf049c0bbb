#pragma once

#include <httplib.h>

#include "api/api_context.h"

namespace delivery {

// GET "/getstates" (public), GET "/provincias" (token; renames a province when the request
// carries a "provincia" header) and POST "/municipios" (public).
void addTerritoryRoutes(httplib::Server& server, ApiContext& api);

}  // namespace delivery

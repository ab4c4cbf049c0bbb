#pragma once

#include "api/api_context.h"
#include "http/router.h"

namespace delivery {

// GET "/getstates" (public), GET "/provincias" (token; renames a province when the request
// carries a "provincia" header) and POST "/municipios" (public).
void addTerritoryRoutes(Router& router, ApiContext& api);

}  // namespace delivery

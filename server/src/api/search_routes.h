#pragma once

#include "api/api_context.h"
#include "http/router.h"

namespace delivery {

// POST "/buscador" {"doc": text} (token): up to 100 documents holding every word of the text,
// best match first, as "resultado": [{"doc": text}].
void addSearchRoutes(Router& router, ApiContext& api);

}  // namespace delivery

#pragma once

#include <httplib.h>

#include "api/api_context.h"

namespace delivery {

// POST "/buscador" {"doc": text} (token): up to 100 documents holding every word of the text,
// best match first, as "resultado": [{"doc": text}].
void addSearchRoutes(httplib::Server& server, ApiContext& api);

}  // namespace delivery

#pragma once

#include "api/api_context.h"
#include "http/router.h"

namespace delivery {

// POST "/registro" and POST "/login". Their password hashes run on the hashing pool; when its
// queue is full the reply is 503 with Retry-After at once.
void addAccountRoutes(Router& router, ApiContext& api);

}  // namespace delivery

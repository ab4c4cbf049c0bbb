#pragma once

#include "api/api_context.h"
#include "http/router.h"

namespace delivery {

// GET "/getimages": the image names; with a "foto" header {"name": ...} it first deletes that
// image. POST "/upload": one multipart field "file" holding an image, streamed to a temporary
// file as it arrives.
void addImageRoutes(Router& router, ApiContext& api);

}  // namespace delivery

#pragma once

#include <httplib.h>

#include "api/api_context.h"

namespace delivery {

// GET "/getimages": the image names; with a "foto" header {"name": ...} it first deletes that
// image. POST "/upload": one multipart field "file" holding an image.
void addImageRoutes(httplib::Server& server, ApiContext& api);

}  // namespace delivery

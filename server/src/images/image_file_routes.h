#pragma once

#include <httplib.h>

#include "images/image_folder.h"

namespace delivery {

// The image file server: GET "/<name>" answers the bytes of that image with its content type.
// Only plain image names are looked up, so a path can never leave the folder; anything else,
// the folder itself included, is 404.
void addImageFileRoutes(httplib::Server& server, ImageFolder& folder);

}  // namespace delivery

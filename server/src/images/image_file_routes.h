#pragma once

#include "http/router.h"
#include "images/image_store.h"

namespace delivery {

// The image file server: GET and HEAD "/<name>" answer that image, streamed in pieces, with
// its content type, an ETag and Last-Modified (304 for a matching If-None-Match or
// If-Modified-Since) and single byte ranges (206, or 416 when unsatisfiable; several ranges get
// the whole file). The path is percent-decoded once; only plain image names are looked up, so a
// path can never leave the folder. Anything else, the folder itself included, is 404.
void addImageFileRoutes(Router& router, ImageStore& images);

}  // namespace delivery

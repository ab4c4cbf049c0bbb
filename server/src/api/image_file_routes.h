#pragma once

#include "api/api_context.h"
#include "http/router.h"

namespace delivery {

// The image file server: GET and HEAD "/<name>" answer that image, streamed in pieces, with
// its content type, an ETag and Last-Modified (304 for a matching If-None-Match or
// If-Modified-Since) and single byte ranges (206, or 416 when unsatisfiable; several ranges get
// the whole file). The path is percent-decoded once; only plain image names are looked up, so a
// path can never leave the folder. Anything else, the folder itself included, is 404.
// Images in a folder are opened on the thread serving the connection (the kernel's page cache,
// as sendfile(2) reads them); images in a database are looked up on the storage queue.
void addImageFileRoutes(Router& router, ApiContext& api);

}  // namespace delivery

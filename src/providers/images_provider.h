#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "http_types.h"
#include "json.h"
#include "service_env.h"

namespace delivery {

// The image service: the list of image file names the API server holds, and the deletion of
// one of them. Neither request carries the session token.
class ImagesProvider {
public:
    explicit ImagesProvider(ServiceEnv env) : env_(std::move(env)) {}

    // The server's image file names, or ["img.jpg"] when it refuses the call.
    QCoro::Task<std::vector<std::string>> getImages();

    // Asks the server to delete foto["name"] and yields the list it answers with, or
    // ["img.jpg"] when it refuses. The request is a GET of the list URL; the server tells it
    // apart by the "foto" header, which carries the JSON text of `foto`.
    QCoro::Task<std::vector<std::string>> delFoto(Json foto);

private:
    QCoro::Task<std::vector<std::string>> imageList(HttpRequest request);

    ServiceEnv env_;
};

}  // namespace delivery

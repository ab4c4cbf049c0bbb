#pragma once

#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "providers/images_provider.h"

namespace delivery {

// Forwards the images page's list and delete requests to its own image service.
class ImagesController {
public:
    explicit ImagesController(const service::ServiceEnv& env) : provider_(env) {}

    QCoro::Task<std::vector<std::string>> getImages();
    // `foto` is {"name": <file name>}.
    QCoro::Task<std::vector<std::string>> delFoto(Json foto);
    // Whether the last reply the server accepted (list or delete) held this name.
    bool serverListed(const std::string& name) const;

private:
    ImagesProvider provider_;
};

}  // namespace delivery

/*
 * Each request is a coroutine that only awaits the provider, while the name check is a plain
 * search through the names the provider holds at that moment.
 */
#include "images_controller.h"

#include <algorithm>

namespace delivery {

QCoro::Task<std::vector<std::string>> ImagesController::getImages() {
    co_return co_await provider_.getImages();
}

QCoro::Task<std::vector<std::string>> ImagesController::delFoto(Json foto) {
    co_return co_await provider_.delFoto(std::move(foto));
}

bool ImagesController::serverListed(const std::string& name) const {
    const std::vector<std::string>& names = provider_.acceptedNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace delivery

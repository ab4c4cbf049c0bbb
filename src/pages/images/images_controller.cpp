#include "images_controller.h"

namespace delivery {

QCoro::Task<std::vector<std::string>> ImagesController::getImages() {
    co_return co_await provider_.getImages();
}

QCoro::Task<std::vector<std::string>> ImagesController::delFoto(Json foto) {
    co_return co_await provider_.delFoto(std::move(foto));
}

}  // namespace delivery

#include "registro_controller.h"

namespace delivery {

QCoro::Task<Json> RegistroController::registroRes(Json formMap) {
    co_return co_await provider_.registroMap(std::move(formMap));
}

}  // namespace delivery

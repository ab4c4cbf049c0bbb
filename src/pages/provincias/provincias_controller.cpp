#include "provincias_controller.h"

namespace delivery {

QCoro::Task<Json> ProvinciasController::getProvincias() {
    co_return co_await provider_.leerProvincias();
}

QCoro::Task<Json> ProvinciasController::municipiosRes(Json query) {
    co_return co_await provider_.getMunicipios(std::move(query));
}

QCoro::Task<Json> ProvinciasController::actualizarProvincia(Json provincia) {
    co_return co_await provider_.actualizarProvincia(std::move(provincia));
}

}  // namespace delivery

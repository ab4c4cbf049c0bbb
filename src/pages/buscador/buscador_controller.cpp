/*
 * Hands the query to the provider and returns its awaited reply.
 */
#include "buscador_controller.h"

namespace delivery {

QCoro::Task<Json> BuscadorController::buscarEnZelmora(Json busqueda) {
    co_return co_await provider_.buscarEnZelmora(std::move(busqueda));
}

}  // namespace delivery

#include "inicio_controller.h"

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/session/token_store.h"
#include "providers/trace/trace.h"

namespace delivery {

void InicioController::init(navigation::NavigationContext* context) {
    provider_.context = context;
    // Nothing uses what it yields.
    async::startDetached(nullptr, getObjFromStorage(), [](const QString&) {});
}

QCoro::Task<json::Document> InicioController::getStates() {
    co_return co_await provider_.getstatesprovider();
}

QCoro::Task<QString> InicioController::getObjFromStorage() {
    if (!tokenStore_) throw errors::StoreError("The secure store is not available");
    // Only the store is touched after the first wait, never this controller: the store
    // outlives every page.
    session::TokenStore& store = *tokenStore_;
    const std::optional<QString> stored = co_await store.read();
    if (!stored) {
        trace::line("El valor del token en el almacenamiento es nulo.");
        co_return QString();
    }
    QString empty;  // named: GCC 12 destroys a temporary argument of a co_await call twice
    co_await store.write(std::move(empty));
    const std::optional<QString> readBack = co_await store.read();
    co_return readBack.value_or(QString());
}

}  // namespace delivery

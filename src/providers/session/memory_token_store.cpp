#include "memory_token_store.h"

#include <QTimer>

namespace delivery::session {

template <typename T, typename F>
QCoro::Task<T> MemoryTokenStore::later(F apply) {
    ++operations;
    async::Deferred<T> result;
    const auto id = pending_.add(result);
    QTimer::singleShot(0, this, [this, id, result, apply]() mutable {
        pending_.done(id);
        if (failWith) {
            result.reject(errors::StoreError(failWith->toStdString()));
        } else {
            result.resolve(apply());
        }
    });
    co_return co_await result;
}

QCoro::Task<std::optional<QString>> MemoryTokenStore::read() {
    co_return co_await later<std::optional<QString>>([this] { return value; });
}

QCoro::Task<> MemoryTokenStore::write(QString token) {
    // A named callable: GCC 12 destroys the captures of a lambda temporary that is passed to
    // a coroutine inside a co_await expression twice.
    auto store = [this, token] {
        value = token;
        return async::Unit{};
    };
    co_await later<async::Unit>(std::move(store));
}

QCoro::Task<> MemoryTokenStore::remove() {
    co_await later<async::Unit>([this] {
        value.reset();
        return async::Unit{};
    });
}

}  // namespace delivery::session

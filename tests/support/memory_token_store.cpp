#include "memory_token_store.h"

#include <QTimer>

namespace delivery::session {

template <typename T, typename F>
QCoro::Task<T> MemoryTokenStore::later(F apply) {
    ++operations;
    async::PendingJob<T> job = pending_.begin<T>();
    QTimer::singleShot(0, this, [this, job, apply]() mutable {
        job.finish([&] {
            if (failWith) throw errors::StoreError(failWith->toStdString());
            return apply();
        });
    });
    co_return co_await job;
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

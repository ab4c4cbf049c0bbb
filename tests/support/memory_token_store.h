#pragma once

#include <QObject>

#include "providers/async/pending_operations.h"
#include "providers/session/token_store.h"

namespace delivery::session {

// A token store that keeps the entry in memory: the tests' and benchmarks' stand-in for the
// secure store. Like the real store it completes
// each operation later, on the event loop, in the order the operations were started.
class MemoryTokenStore final : public QObject, public TokenStore {
    Q_OBJECT
public:
    explicit MemoryTokenStore(QObject* parent = nullptr) : QObject(parent) {}

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> remove() override;
    void abortAll() override { pending_.cancelAll(); }

    // Direct access for test set-up and checks.
    std::optional<QString> value;
    // When set, every operation fails with this message.
    std::optional<QString> failWith;
    int operations = 0;

private:
    template <typename T, typename F>
    QCoro::Task<T> later(F apply);

    async::PendingOperations pending_;
};

}  // namespace delivery::session

#pragma once

#include <QObject>

#include "providers/async/pending_operations.h"
#include "token_store.h"

namespace QKeychain {
class Job;
}

namespace delivery::session {

// The session token in the platform's per-user secure store: Secret Service on Linux,
// Credential Manager on Windows, Keychain on macOS. Nothing touches the store until the
// first operation, so start-up never waits for it.
class KeychainTokenStore final : public QObject, public TokenStore {
    Q_OBJECT
public:
    explicit KeychainTokenStore(QString serviceName, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token) override;
    QCoro::Task<> remove() override;
    void abortAll() override { pending_.cancelAll(); }

private:
    template <typename T, typename Finish>
    QCoro::Task<T> run(QKeychain::Job* job, Finish finish);

    QString serviceName_;
    async::PendingOperations pending_;
};

}  // namespace delivery::session

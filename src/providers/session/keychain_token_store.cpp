/*
 * Turns QtKeychain's signal-based jobs into awaitable calls on a single entry, kEntryKey under the
 * service name. Each operation creates its job and passes run() a function that turns the finished
 * job into a result or a StoreError. A missing entry is an ordinary outcome for read and remove,
 * but not for write.
 */
#include "keychain_token_store.h"

#include <qt6keychain/keychain.h>

namespace delivery::session {

KeychainTokenStore::KeychainTokenStore(QString serviceName, QObject* parent)
    : QObject(parent), serviceName_(std::move(serviceName)) {}

template <typename T, typename Finish>
QCoro::Task<T> KeychainTokenStore::run(QKeychain::Job* job, Finish finish) {
    async::PendingJob<T> pending = pending_.begin<T>();
    // The job deletes itself after finished, so its data and error have to be taken inside the
    // handler, not after the await.
    job->setAutoDelete(true);
    job->setKey(QString::fromLatin1(kEntryKey));
    // Connected before start() so the signal cannot be missed. The handler keeps its own copy of
    // pending, and using this as context drops the connection when the store is destroyed.
    connect(job, &QKeychain::Job::finished, this, [pending, finish](QKeychain::Job* j) mutable {
        pending.finish([&] { return finish(j); });
    });
    job->start();
    co_return co_await pending;
}

namespace {

void throwUnless(QKeychain::Job* job, bool ok) {
    if (!ok) throw errors::StoreError("Secure store: " + job->errorString().toStdString());
}

}  // namespace

QCoro::Task<std::optional<QString>> KeychainTokenStore::read() {
    auto* job = new QKeychain::ReadPasswordJob(serviceName_, this);
    co_return co_await run<std::optional<QString>>(job, [](QKeychain::Job* j) {
        // Tested before throwUnless, which would turn an absent token into a StoreError.
        if (j->error() == QKeychain::EntryNotFound) return std::optional<QString>();
        throwUnless(j, j->error() == QKeychain::NoError);
        return std::optional<QString>(static_cast<QKeychain::ReadPasswordJob*>(j)->textData());
    });
}

QCoro::Task<> KeychainTokenStore::write(QString token) {
    auto* job = new QKeychain::WritePasswordJob(serviceName_, this);
    job->setTextData(token);
    // Unit gives run() a value to return where there is no result.
    co_await run<async::Unit>(job, [](QKeychain::Job* j) {
        throwUnless(j, j->error() == QKeychain::NoError);
        return async::Unit{};
    });
}

QCoro::Task<> KeychainTokenStore::remove() {
    auto* job = new QKeychain::DeletePasswordJob(serviceName_, this);
    co_await run<async::Unit>(job, [](QKeychain::Job* j) {
        // Removing an entry that is already gone succeeds, so remove() can be repeated.
        throwUnless(j, j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound);
        return async::Unit{};
    });
}

}  // namespace delivery::session

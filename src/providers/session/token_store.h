#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <optional>

namespace delivery::session {

// The one persisted value of the application: the session token, under a single entry of
// the per-user secure store. All operations complete asynchronously on the UI thread and
// throw StoreError when the store fails.
class TokenStore {
public:
    static constexpr const char* kEntryKey = "objTokenRoleId";

    virtual ~TokenStore() = default;

    // The entry's text, or nothing when the entry is absent.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    // Stores the text (the empty text included), replacing any earlier value.
    virtual QCoro::Task<> write(QString token) = 0;
    // Deletes the entry; removing an absent entry is no error.
    virtual QCoro::Task<> remove() = 0;
    // Fails every operation under way with OperationCancelled (shutdown).
    virtual void abortAll() {}

    // Writing no value is the same as removing the entry.
    QCoro::Task<> writeOrRemove(std::optional<QString> token);
};

}  // namespace delivery::session

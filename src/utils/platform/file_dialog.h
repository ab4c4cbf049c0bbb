#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QStringList>
#include <optional>

#include "providers/async/pending_operations.h"

class QWidget;

namespace delivery::platform {

// The platform's open-file dialog: one existing file, filtered by name patterns.
class FileDialog {
public:
    virtual ~FileDialog() = default;
    // The full path of the chosen file, or nothing when the user cancels.
    virtual QCoro::Task<std::optional<QString>> openFile(const QString& caption,
                                                         const QStringList& nameFilters) = 0;
    virtual void abortAll() {}
};

// Opens the native dialog window-modally without a nested event loop: replies that arrive
// while it is open are applied as usual.
class NativeFileDialog final : public QObject, public FileDialog {
    Q_OBJECT
public:
    explicit NativeFileDialog(QObject* parent = nullptr) : QObject(parent) {}
    QCoro::Task<std::optional<QString>> openFile(const QString& caption,
                                                 const QStringList& nameFilters) override;
    void abortAll() override { pending_.cancelAll(); }

private:
    async::PendingOperations pending_;
};

}  // namespace delivery::platform

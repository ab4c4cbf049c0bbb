/*
 * Shows a window-modal open-file dialog and suspends the calling coroutine until the user is done
 * with it. openFile() begins an entry in pending_ and waits on it, while the dialog's finished
 * signal supplies the answer.
 */
#include "file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace delivery::platform {

QCoro::Task<std::optional<QString>> NativeFileDialog::openFile(const QString& caption,
                                                               const QStringList& nameFilters) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), caption);
    // open() returns at once, so the dialog lives on the heap and deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::WindowModal);

    auto chosen = pending_.begin<std::optional<QString>>();
    connect(dialog, &QFileDialog::finished, this, [chosen, dialog](int result) mutable {
        chosen.finish([&]() -> std::optional<QString> {
            const QStringList files = dialog->selectedFiles();
            // The list is checked as well, since first() must not be called on an empty one.
            if (result == QDialog::Accepted && !files.isEmpty()) return files.first();
            return std::nullopt;
        });
    });
    dialog->open();
    co_return co_await chosen;
}

}  // namespace delivery::platform

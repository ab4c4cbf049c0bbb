#include "file_dialog.h"

#include <QApplication>
#include <QFileDialog>

namespace delivery::platform {

QCoro::Task<std::optional<QString>> NativeFileDialog::openFile(const QString& caption,
                                                               const QStringList& nameFilters) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), caption);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilters(nameFilters);
    dialog->setWindowModality(Qt::WindowModal);

    async::Deferred<std::optional<QString>> chosen;
    const auto id = pending_.add(chosen);
    connect(dialog, &QFileDialog::finished, this, [this, id, chosen, dialog](int result) mutable {
        pending_.done(id);
        const QStringList files = dialog->selectedFiles();
        if (result == QDialog::Accepted && !files.isEmpty()) {
            chosen.resolve(files.first());
        } else {
            chosen.resolve(std::nullopt);
        }
    });
    dialog->open();
    co_return co_await chosen;
}

}  // namespace delivery::platform

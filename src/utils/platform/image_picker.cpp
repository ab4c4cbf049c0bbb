/*
 * Turns the list of extensions into one name filter and passes it to the file dialog, whose
 * answer, a cancel included, comes back unchanged.
 */
#include "image_picker.h"

#include "file_dialog.h"

namespace delivery::platform {

QString ImagePicker::filter() {
    QStringList patterns;
    for (const QString& ext : kExtensions) patterns << QStringLiteral("*.") + ext;
    return QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QCoro::Task<std::optional<QString>> ImagePicker::pickImage() {
    const QStringList filters{filter()};
    co_return co_await dialog_.openFile(QString(), filters);
}

}  // namespace delivery::platform

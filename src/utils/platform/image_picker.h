#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <optional>

namespace delivery::platform {

class FileDialog;

// Asks the user for one image file through the open-file dialog.
class ImagePicker {
public:
    static inline const QStringList kExtensions = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("gif"),
        QStringLiteral("tif"), QStringLiteral("tiff"), QStringLiteral("apng")};

    explicit ImagePicker(FileDialog& dialog) : dialog_(dialog) {}

    // The one filter group of the dialog: "Images (*.jpg *.jpeg ...)".
    static QString filter();

    // The full path of the chosen image, or nothing when the user cancels.
    QCoro::Task<std::optional<QString>> pickImage();

private:
    FileDialog& dialog_;
};

}  // namespace delivery::platform

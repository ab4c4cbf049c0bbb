/*
 * Streams one uploaded image into the store while checking it piece by piece. startPart opens the
 * writer, receive feeds it, and finish, which must come last, either commits or gives the reason
 * for failing. Resetting writer_ without a commit abandons the upload, and refusal_ carries an
 * early failure through to finish.
 */
#include "api/upload_receiver.h"

#include <algorithm>

#include "images/image_names.h"

namespace delivery {

UploadReceiver::UploadReceiver(ImageStore& images, std::uint64_t maxBytes)
    : images_(images), maxBytes_(maxBytes) {}

bool UploadReceiver::refuse(int httpStatus, std::string message) {
    // The first refusal wins, so a later one cannot replace the reason the client is given.
    if (!refusal_) refusal_ = Outcome{httpStatus, std::move(message), {}};
    writer_.reset();
    return false;
}

bool UploadReceiver::startPart(std::string_view fieldName, std::string_view fileName) {
    inFilePart_ = fieldName == "file";
    if (!inFilePart_) return true;  // other fields are read and ignored
    if (sawFilePart_) return refuse(400, "Solo se admite un archivo por subida");
    sawFilePart_ = true;

    if (!isPlainImageName(fileName)) {
        return refuse(400,
                      "Nombre de archivo no admitido: use un nombre simple con extensión "
                      "jpg, jpeg, png, bmp, webp, gif, tif, tiff o apng");
    }
    name_ = std::string(fileName);
    type_ = *imageTypeFromName(fileName);
    writer_ = images_.createWriter(name_);
    return true;
}

bool UploadReceiver::receive(const char* data, size_t size) {
    if (!inFilePart_) return true;
    if (!writer_) return false;
    // Counted before writing, so the piece that crosses the limit is not written: with a limit of
    // 10, pieces of 6 and 6 make 12 and the second is refused.
    received_ += size;
    if (received_ > maxBytes_) {
        return refuse(
            413, "La imagen supera el tamaño máximo de " + std::to_string(maxBytes_) + " bytes");
    }
    // The opening bytes may be spread over several pieces, so they are gathered until there are
    // enough.
    if (signature_.size() < kSignatureBytes) {
        signature_.append(data, std::min(size, kSignatureBytes - signature_.size()));
    }
    if (!writer_->write(data, size)) return refuse(500, "No se pudo guardar la imagen");
    return true;
}

UploadReceiver::Outcome UploadReceiver::finish(bool bodyComplete) {
    if (refusal_) return *refusal_;
    if (!bodyComplete) {
        writer_.reset();
        return {400, "Formulario multipart incompleto o mal formado", {}};
    }
    if (!sawFilePart_ || !writer_) return {400, "Falta el campo file con la imagen", {}};
    if (!contentLooksLike(type_, signature_)) {
        writer_.reset();
        return {415, "El contenido no es una imagen " + std::string(contentTypeOf(type_)), {}};
    }
    if (!writer_->commit()) {
        writer_.reset();
        return {500, "No se pudo guardar la imagen", {}};
    }
    writer_.reset();
    return {200, "Imagen guardada", name_};
}

}  // namespace delivery

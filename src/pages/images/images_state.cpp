/*
 * Runs the images page's work as coroutines, which the public actions start detached with this
 * object as context. Loading and deleting both replace the whole name list with the controller's
 * answer and then emit changed(), on which the page hands the names to its list widget. A pick
 * stores a path that a later upload reads; an upload changes no state here.
 */
#include "images_state.h"

#include <QGuiApplication>
#include <QScreen>

#include "image_list.h"
#include "picture_view.h"
#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/images_provider.h"
#include "providers/trace/trace.h"
#include "utils/chrome/styled_button.h"
#include "utils/platform/image_picker.h"
#include "utils/shell/app_env.h"

namespace delivery {

ImagesState::ImagesState(shell::AppEnv& env, QObject* parent)
    : QObject(parent), env_(env), controller_(env.services) {}

std::string ImagesState::imageUrl(const std::string& name) const {
    return env_.services.imageBaseUrl + "/" + name;
}

void ImagesState::getImages() {
    async::startDetached(this, loadImages(), [] {});
}

void ImagesState::delFoto(std::string name) {
    // A row the server never listed (the "img.jpg" a refusal stands in with) names a file it
    // may hold all the same: no delete for it.
    if (!controller_.serverListed(name)) return;
    async::startDetached(this, deleteImage(std::move(name)), [] {});
}

void ImagesState::pickImage() {
    async::startDetached(this, chooseImage(), [] {});
}

void ImagesState::uploadImage() {
    async::startDetached(this, sendImage(), [] {});
}

ImageList* ImagesState::imagem() {
    // Runs whenever the list makes a row, also long after this method returned, so this object
    // must outlive such calls. The button's callback keeps its own copy of the name.
    auto* list = new ImageList([this](const std::string& name) -> std::pair<QWidget*, QWidget*> {
        auto* picture = PictureView::fromUrl(env_.pictures, imageUrl(name), kPictureBox);
        picture->setAccessibleName(json::qstr(name));
        auto* button = components_.buttonPage(
            Components::pageButtonOptions(json::qstr(name), [this, name] { delFoto(name); }));
        return {picture, button};
    });
    list->setNames(images_);
    return list;
}

PictureView* ImagesState::chosenImage() const {
    auto* picture = PictureView::forFiles(env_.pictures);
    picture->setObjectName(QStringLiteral("chosenImage"));
    return picture;
}

// Width and height grow separately: an 800x600 page with screens of 1920x1080 and 1080x1920 gives
// 1920x1920.
QSize ImagesState::chosenImageBox(QSize page) {
    QSize box = page;
    for (const QScreen* screen : QGuiApplication::screens()) box = box.expandedTo(screen->size());
    return box;
}

QCoro::Task<> ImagesState::loadImages() {
    // If the wait throws, neither the assignment nor the signal happens, so the previous names
    // stay.
    images_ = co_await controller_.getImages();
    Q_EMIT changed();
    trace::texts(images_);
}

QCoro::Task<> ImagesState::deleteImage(std::string name) {
    Json foto = Json::object();
    foto["name"] = std::move(name);
    images_ = co_await controller_.delFoto(std::move(foto));
    Q_EMIT changed();
}

QCoro::Task<> ImagesState::chooseImage() {
    if (!env_.imagePicker) throw errors::FileError("The image picker is not available");
    std::optional<QString> chosen = co_await env_.imagePicker->pickImage();
    if (!chosen) co_return;
    imageFile_ = std::move(chosen);
    // Must precede the signal: the page's rebuild skips the picture while this count equals the
    // one it last showed.
    ++choicesMade_;
    Q_EMIT changed();
}

QCoro::Task<> ImagesState::sendImage() {
    if (!imageFile_) co_return;
    const int status = co_await uploadFile(env_.services, *imageFile_);
    trace::line(status == 200 ? "Archivo subido" : "Error al subir archivo");
}

}  // namespace delivery

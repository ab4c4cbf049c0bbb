#include "api/image_routes.h"

#include "http/json_reply.h"
#include "images/image_names.h"
#include "images/upload_receiver.h"

namespace delivery {

namespace {

void replyImageList(ApiContext& api, httplib::Response& res) {
    Json names = Json::array();
    for (auto& name : api.images.names()) names.push_back(std::move(name));
    replySuccess(res, 200, "images", std::move(names));
}

void deleteImage(ApiContext& api, const httplib::Request& req, httplib::Response& res) {
    const auto foto = parseJsonObject(req.get_header_value("foto"));
    const auto name = foto ? textField(*foto, "name") : std::nullopt;
    if (!name) return replyError(res, 400, "La cabecera foto debe ser {\"name\": texto}");
    if (!isPlainImageName(*name)) return replyError(res, 400, "Nombre de imagen no válido");
    // Deleting an image that is already gone leaves the folder as asked: the reply is the list.
    api.images.remove(*name);
    replyImageList(api, res);
}

void upload(ApiContext& api, const httplib::Request& req, httplib::Response& res,
            const httplib::ContentReader& content) {
    if (!req.is_multipart_form_data()) {
        return replyError(res, 400, "Se esperaba multipart/form-data con el campo file");
    }
    UploadReceiver receiver(api.images, api.settings.maxImageBytes);
    const bool readWhole = content(
        [&](const httplib::MultipartFormData& part) {
            return receiver.startPart(part.name, part.filename);
        },
        [&](const char* data, size_t size) { return receiver.receive(data, size); });

    // A body declared larger than the listener's limit is skipped unread by httplib, which
    // marks the reply 413; the receiver never saw a byte of it.
    if (!readWhole && res.status == 413) {
        return replyError(res, 413,
                          "La imagen supera el tamaño máximo de " +
                              std::to_string(api.settings.maxImageBytes) + " bytes");
    }
    const auto outcome = receiver.finish(readWhole);
    if (!readWhole) res.set_header("Connection", "close");  // the rest of the body was not read
    if (outcome.httpStatus != 200) return replyError(res, outcome.httpStatus, outcome.message);
    replySuccess(res, 200, "image", outcome.storedName, outcome.message);
}

}  // namespace

void addImageRoutes(httplib::Server& server, ApiContext& api) {
    server.Get("/getimages", [&api](const httplib::Request& req, httplib::Response& res) {
        if (req.has_header("foto")) return deleteImage(api, req, res);
        replyImageList(api, res);
    });
    server.Post("/upload",
                [&api](const httplib::Request& req, httplib::Response& res,
                       const httplib::ContentReader& content) { upload(api, req, res, content); });
}

}  // namespace delivery

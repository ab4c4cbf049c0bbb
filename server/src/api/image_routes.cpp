#include "api/image_routes.h"

#include <memory>

#include "http/json_reply.h"
#include "http/multipart_reader.h"
#include "images/image_names.h"
#include "images/upload_receiver.h"

namespace delivery {

namespace {

void replyImageList(ApiContext& api, Response& res) {
    Json names = Json::array();
    for (auto& name : api.images.names()) names.push_back(std::move(name));
    replySuccess(res, 200, "images", std::move(names));
}

void deleteImage(ApiContext& api, const Request& req, Response& res) {
    // The header value exactly as sent, so "50%off.png" names that file and no other.
    const auto foto = parseJsonObject(req.headers.value("foto"));
    const auto name = foto ? textField(*foto, "name") : std::nullopt;
    if (!name) return replyError(res, 400, "La cabecera foto debe ser {\"name\": texto}");
    if (!isPlainImageName(*name)) return replyError(res, 400, "Nombre de imagen no válido");
    // Deleting an image that is already gone leaves the folder as asked: the reply is the list.
    api.images.remove(*name);
    replyImageList(api, res);
}

// The upload body, read part by part into the receiver as it arrives.
class UploadSink final : public BodySink {
public:
    UploadSink(ApiContext& api, std::string_view boundary)
        : receiver_(api.images, api.settings.maxImageBytes),
          reader_(boundary, {[this](std::string_view field, std::string_view file) {
                                 return receiver_.startPart(field, file);
                             },
                             [this](std::string_view bytes) {
                                 return receiver_.receive(bytes.data(), bytes.size());
                             }}) {}

    bool write(std::string_view bytes) override { return reader_.feed(bytes); }

    void finish(bool complete, Responder respond) override {
        const auto outcome = receiver_.finish(complete && reader_.finished());
        Response res;
        if (outcome.httpStatus != 200) {
            replyError(res, outcome.httpStatus, outcome.message);
        } else {
            replySuccess(res, 200, "image", outcome.storedName, outcome.message);
        }
        respond(std::move(res));
    }

private:
    UploadReceiver receiver_;
    MultipartReader reader_;
};

// A request that is not a multipart form: refused, reading nothing of its body.
class NotAFormSink final : public BodySink {
public:
    bool write(std::string_view) override { return false; }
    void finish(bool, Responder respond) override {
        respond(errorReply(400, "Se esperaba multipart/form-data con el campo file"));
    }
};

}  // namespace

void addImageRoutes(Router& router, ApiContext& api) {
    router.get("/getimages", [&api](const Request& req, Response& res) {
        if (req.headers.has("foto")) return deleteImage(api, req, res);
        replyImageList(api, res);
    });
    router.postStreamed("/upload", api.settings.maxUploadBytes(),
                        "La imagen supera el tamaño máximo de " +
                            std::to_string(api.settings.maxImageBytes) + " bytes",
                        [&api](const Request& req) -> std::unique_ptr<BodySink> {
                            const std::string boundary =
                                formBoundaryOf(req.headers.value("Content-Type"));
                            if (boundary.empty()) return std::make_unique<NotAFormSink>();
                            return std::make_unique<UploadSink>(api, boundary);
                        });
}

}  // namespace delivery

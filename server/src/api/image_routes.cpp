#include "api/image_routes.h"

#include <memory>

#include "api/storage_steps.h"
#include "api/upload_receiver.h"
#include "http/failure_reply.h"
#include "http/json_reply.h"
#include "http/multipart_reader.h"
#include "images/image_names.h"

namespace delivery {

namespace {

Response imageList(std::vector<std::string> names) {
    Json list = Json::array();
    for (auto& name : names) list.push_back(std::move(name));
    Response res;
    replySuccess(res, 200, "images", std::move(list));
    return res;
}

void listImages(ApiContext& api, const Request& req, const Responder& respond) {
    const RequestScope scope = scopeOf(api, req, respond);
    onStorage(api, scope, {"images.list", Access::Read},
              [&api, scope] { scope.respond(imageList(api.images.names())); });
}

void deleteImage(ApiContext& api, const Request& req, const Responder& respond) {
    // The header value exactly as sent, so "50%off.png" names that file and no other.
    const auto foto = parseJsonObject(req.headers.value("foto"));
    const auto name = foto ? textField(*foto, "name") : std::nullopt;
    if (!name) return respond(errorReply(400, "La cabecera foto debe ser {\"name\": texto}"));
    if (!isPlainImageName(*name)) return respond(errorReply(400, "Nombre de imagen no válido"));
    // Deleting an image that is already gone leaves the folder as asked: the reply is the list.
    const RequestScope scope = scopeOf(api, req, respond);
    onStorage(api, scope, {"images.delete", Access::Write}, [&api, scope, name = *name] {
        scope.respond(imageList(api.images.removeAndList(name)));
    });
}

// One upload's parts on their way into the image store. Touched by one storage step at a time:
// each step is queued only once the one before has answered.
struct Upload {
    Upload(ImageStore& images, std::uint64_t maxBytes, std::string_view boundary)
        : receiver(images, maxBytes),
          reader(boundary, {[this](std::string_view field, std::string_view file) {
                                return receiver.startPart(field, file);
                            },
                            [this](std::string_view bytes) {
                                return receiver.receive(bytes.data(), bytes.size());
                            }}) {}
    Upload(const Upload&) = delete;
    Upload& operator=(const Upload&) = delete;

    UploadReceiver receiver;
    MultipartReader reader;
    // Why a step could not store its bytes (storage out of reach, busy, past the deadline).
    std::exception_ptr failure;
};

// The upload body: each piece is parsed and stored on the storage queue (a file, the database)
// before the next is read, each within the request timeout of its arrival; the end is stored
// the same way. An upload dropped midway is undone there too.
class UploadSink final : public BodySink {
public:
    UploadSink(ApiContext& api, std::string_view boundary, std::string requestId)
        : api_(api),
          requestId_(std::move(requestId)),
          upload_(std::make_shared<Upload>(api.images, api.settings.maxImageBytes, boundary)) {}

    ~UploadSink() override {
        // What the upload leaves unfinished (a temporary file, stored chunks) is removed by
        // its writer, which may need the disk or the database.
        api_.storage.dispose([upload = std::move(upload_)] {});
    }

    void write(std::string_view bytes, ReadMore next) override {
        api_.storage.submit(
            {"upload.write", Access::Write}, StorageClock::now() + api_.settings.requestTimeout,
            [upload = upload_, bytes = std::string(bytes), next] {
                next(upload->reader.feed(bytes));
            },
            [upload = upload_, next](std::exception_ptr error) {
                upload->failure = error;
                next(false);
            });
    }

    void finish(bool complete, Responder respond) override {
        // What a failed step left: the request is answered for that (503, most likely).
        if (upload_->failure) {
            return respond(failureReply(upload_->failure, "/upload", requestId_));
        }
        const RequestScope scope{std::move(respond),
                                 StorageClock::now() + api_.settings.requestTimeout,
                                 "/upload",
                                 {},
                                 requestId_};
        onStorage(
            api_, scope, {"upload.store", Access::Write}, [upload = upload_, scope, complete] {
                const auto outcome = upload->receiver.finish(complete && upload->reader.finished());
                Response res;
                if (outcome.httpStatus != 200) {
                    replyError(res, outcome.httpStatus, outcome.message);
                } else {
                    replySuccess(res, 200, "image", outcome.storedName, outcome.message);
                }
                scope.respond(std::move(res));
            });
    }

private:
    ApiContext& api_;
    std::string requestId_;
    std::shared_ptr<Upload> upload_;
};

// A request refused before its body: nothing of the body is read.
class RefusingSink final : public BodySink {
public:
    explicit RefusingSink(Response refusal) : refusal_(std::move(refusal)) {}
    void write(std::string_view, ReadMore next) override { next(false); }
    void finish(bool, Responder respond) override { respond(std::move(refusal_)); }

private:
    Response refusal_;
};

std::unique_ptr<BodySink> startUpload(ApiContext& api, const Request& req) {
    const std::string boundary = formBoundaryOf(req.headers.value("Content-Type"));
    if (boundary.empty()) {
        return std::make_unique<RefusingSink>(
            errorReply(400, "Se esperaba multipart/form-data con el campo file"));
    }
    // Counted as they start, stored or not: each costs a body's worth of reading and writing.
    const auto wait = api.uploads.tryTake(req.clientNetwork, RegistrationLimiter::Clock::now());
    if (wait.count() > 0) {
        Response refusal =
            errorReply(429, "Demasiadas imágenes subidas desde esta dirección; espere " +
                                std::to_string(wait.count()) + " s");
        refusal.headers.set("Retry-After", std::to_string(wait.count()));
        return std::make_unique<RefusingSink>(std::move(refusal));
    }
    return std::make_unique<UploadSink>(api, boundary, req.requestId);
}

}  // namespace

void addImageRoutes(Router& router, ApiContext& api) {
    router.getAsync("/getimages", [&api](const Request& req, Responder respond) {
        if (req.headers.has("foto")) return deleteImage(api, req, respond);
        listImages(api, req, respond);
    });
    router.postStreamed("/upload", api.settings.maxUploadBytes(),
                        "La imagen supera el tamaño máximo de " +
                            std::to_string(api.settings.maxImageBytes) + " bytes",
                        [&api](const Request& req) { return startUpload(api, req); });
}

}  // namespace delivery

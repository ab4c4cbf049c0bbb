/*
 * Lists and deletes images through one shared path, and uploads a file apart from it. Both
 * provider calls end in imageList(), which fetches the reply, judges it and records the names. The
 * upload functions touch no provider state, so acceptedNames_ changes only with a later list or
 * delete.
 */
#include "images_provider.h"

#include "providers/http/http_client.h"
#include "providers/http/multipart_upload.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"

namespace delivery {
namespace {

const std::vector<std::string> kRefusedList{"img.jpg"};

}  // namespace

QCoro::Task<std::vector<std::string>> ImagesProvider::getImages() {
    http::HttpRequest request = service::apiGet(env_, "/getimages");
    request.headers.set("Content-Type", "application/json");
    co_return co_await imageList(std::move(request));
}

QCoro::Task<std::vector<std::string>> ImagesProvider::delFoto(Json foto) {
    // A delete is a GET of the list URL (docs/protocol.md, deliberate oddities); the name
    // travels in a header, escaped where it is not ASCII.
    http::HttpRequest request = service::apiGet(env_, "/getimages");
    // HeaderList ignores case in names, so this spelling replaces a Content-Type already set
    // instead of adding a second.
    request.headers.set("content-Type", "application/json");
    request.headers.set("foto", json::headerText(foto));
    co_return co_await imageList(std::move(request));
}

// Uses the provider again after the wait, so the provider must outlive the task.
QCoro::Task<std::vector<std::string>> ImagesProvider::imageList(http::HttpRequest request) {
    const Json reply = co_await service::fetchJson(env_, std::move(request));
    if (!service::isAccepted(reply)) co_return kRefusedList;
    std::vector<std::string> images = service::textListPayload(reply, "images");
    // A refusal or an exception above leaves the names of the previous accepted reply in place.
    acceptedNames_ = images;
    trace::line("imagesprovider 33");
    trace::texts(images);
    co_return images;
}

http::HttpRequest uploadRequest(const service::ServiceEnv& env, const QString& path,
                                std::string_view boundary) {
    return http::multipartFileRequest(env.apiBaseUrl + "/upload", path, boundary);
}

QCoro::Task<int> uploadFile(const service::ServiceEnv& env, QString path) {
    // The file is opened here, so a FileError comes before any byte is sent.
    http::HttpRequest request = uploadRequest(env, path, http::multipartBoundary());
    const http::HttpResponse reply = co_await env.http->send(std::move(request));
    // No status is judged: a 500 reply yields 500, and the caller decides what counts as success.
    co_return reply.status;
}

}  // namespace delivery

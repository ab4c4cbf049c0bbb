#include "images_provider.h"

#include "http_client.h"
#include "multipart_upload.h"
#include "service_call.h"
#include "trace.h"

namespace delivery {
namespace {

const std::vector<std::string> kRefusedList{"img.jpg"};

}  // namespace

QCoro::Task<std::vector<std::string>> ImagesProvider::getImages() {
    HttpRequest request = apiGet(env_, "/getimages");
    request.headers.set("Content-Type", "application/json");
    co_return co_await imageList(std::move(request));
}

QCoro::Task<std::vector<std::string>> ImagesProvider::delFoto(Json foto) {
    HttpRequest request = apiGet(env_, "/getimages");
    request.headers.set("content-Type", "application/json");
    request.headers.set("foto", jsonText(foto));
    co_return co_await imageList(std::move(request));
}

QCoro::Task<std::vector<std::string>> ImagesProvider::imageList(HttpRequest request) {
    const Json reply = co_await fetchJson(env_, std::move(request));
    if (!isAccepted(reply)) co_return kRefusedList;
    std::vector<std::string> images = textListPayload(reply, "images");
    trace::line("imagesprovider 33");
    trace::value(Json(images));
    co_return images;
}

HttpRequest uploadRequest(const ServiceEnv& env, const QString& path, std::string_view boundary) {
    return multipartFileRequest(env.apiBaseUrl + "/upload", path, boundary);
}

QCoro::Task<int> uploadFile(const ServiceEnv& env, QString path) {
    HttpRequest request = uploadRequest(env, path, multipartBoundary());
    const HttpResponse reply = co_await env.http->send(std::move(request));
    co_return reply.status;
}

}  // namespace delivery

#pragma once

#include <QString>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "providers/http/http_types.h"
#include "providers/json/json.h"
#include "providers/service/service_env.h"

namespace delivery {

// The image service: the list of image file names the API server holds, and the deletion of
// one of them. Neither request carries the session token.
class ImagesProvider {
public:
    explicit ImagesProvider(service::ServiceEnv env) : env_(std::move(env)) {}

    // The server's image file names, or ["img.jpg"] when it refuses the call.
    QCoro::Task<std::vector<std::string>> getImages();

    // Asks the server to delete foto["name"] and yields the list it answers with, or
    // ["img.jpg"] when it refuses. The request is a GET of the list URL; the server tells it
    // apart by the "foto" header, which carries the JSON text of `foto`.
    QCoro::Task<std::vector<std::string>> delFoto(Json foto);

    // The names of the last reply the server accepted, to a list or a delete alike; empty
    // until one arrives. The ["img.jpg"] of a refusal is no such reply: it names no file the
    // server said it holds.
    const std::vector<std::string>& acceptedNames() const { return acceptedNames_; }

private:
    QCoro::Task<std::vector<std::string>> imageList(http::HttpRequest request);

    service::ServiceEnv env_;
    std::vector<std::string> acceptedNames_;
};

// The upload of one local image file to "/upload" as the multipart form of multipartHead(). The
// images page sends it itself, not through its service. Throws FileError when the file cannot be
// opened.
http::HttpRequest uploadRequest(const service::ServiceEnv& env, const QString& path,
                                std::string_view boundary);

// Sends the file with a fresh boundary and yields the reply's HTTP status; the reply body is not
// read.
QCoro::Task<int> uploadFile(const service::ServiceEnv& env, QString path);

}  // namespace delivery

#include "images/image_file_routes.h"

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "http/json_reply.h"
#include "images/image_names.h"
#include "images/image_types.h"

namespace delivery {

namespace {

constexpr size_t kChunkBytes = 64 * 1024;

// Streams an open file in chunks, so a large image never sits in memory whole.
httplib::ContentProvider fileChunks(int fd) {
    auto buffer = std::make_shared<std::vector<char>>(kChunkBytes);
    return [fd, buffer](size_t offset, size_t length, httplib::DataSink& sink) {
        const size_t wanted = std::min(length, buffer->size());
        const ssize_t got = ::pread(fd, buffer->data(), wanted, static_cast<off_t>(offset));
        if (got <= 0) return false;
        return sink.write(buffer->data(), static_cast<size_t>(got));
    };
}

}  // namespace

void addImageFileRoutes(httplib::Server& server, ImageFolder& folder) {
    // httplib has already percent-decoded the path, so "%2e%2e" arrives as ".." and is refused
    // like the plain form.
    server.Get(R"(/.*)", [&folder](const httplib::Request& req, httplib::Response& res) {
        const std::string_view name = std::string_view(req.path).substr(1);
        const auto opened = isPlainImageName(name) ? folder.open(name) : std::nullopt;
        if (!opened) return replyError(res, 404, "No existe la imagen");

        const int fd = opened->fd;
        res.status = 200;
        res.set_header("Cache-Control", "no-cache");
        res.set_content_provider(static_cast<size_t>(opened->size),
                                 contentTypeOf(*imageTypeFromName(name)), fileChunks(fd),
                                 [fd](bool) { ::close(fd); });
    });
}

}  // namespace delivery

/*
 * Answers image requests in a fixed order: the name is checked and the image opened, the
 * validators are set, a conditional request may end in 304, and only then is a range considered.
 * The body is attached as a slice of the opened image rather than read here. The same handler runs
 * either directly on the connection's thread or as a storage step, depending on how the store
 * opens images.
 */
#include "api/image_file_routes.h"

#include "api/storage_steps.h"

#include "http/byte_ranges.h"
#include "http/http_date.h"
#include "http/json_reply.h"
#include "images/image_names.h"
#include "images/image_types.h"
#include "util/url_path.h"

namespace delivery {

namespace {

// If-None-Match holds "*" or a list of tags; a weak tag matches its strong form.
bool tagListMatches(std::string_view list, std::string_view tag) {
    // For the list `W/"a", "b"` and the tag `"a"`, the first item loses its W/ and matches; for
    // `"b"`, the second does once its leading space is trimmed.
    size_t position = 0;
    while (position < list.size()) {
        size_t end = list.find(',', position);
        if (end == std::string_view::npos) end = list.size();
        std::string_view item = list.substr(position, end - position);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (item.starts_with("W/")) item.remove_prefix(2);
        if (item == "*" || item == tag) return true;
        // After the last item this lands past the end of the list, which ends the loop.
        position = end + 1;
    }
    return false;
}

// Makes `length` bytes from `offset` of the image the body of `res`.
void attachImage(const OpenedImage& image, Response& res, std::uint64_t offset,
                 std::uint64_t length, std::string_view contentType) {
    // An opened image carries either a file or a source to read from; the slice is given the same
    // way for both.
    if (image.file) {
        res.setFile(*image.file, offset, length, contentType);
    } else {
        res.setSource(image.source, offset, length, contentType);
    }
}

// If-None-Match decides alone when present: even if no tag matches, If-Modified-Since is not
// looked at. A date that can't be parsed counts as modified, so the image is sent.
bool notModified(const Request& req, const std::string& tag, std::time_t modified) {
    if (const std::string* match = req.headers.find("If-None-Match")) {
        return tagListMatches(*match, tag);
    }
    if (const std::string* since = req.headers.find("If-Modified-Since")) {
        const auto date = parseHttpDate(*since);
        return date && modified <= *date;
    }
    return false;
}

// If-Range: the range applies only while the file is the one the client has part of.
bool rangeStillApplies(const Request& req, const std::string& tag, const std::string& modified) {
    // Compared as exact text, so a weak tag or a later date does not match and the whole image is
    // sent.
    const std::string* condition = req.headers.find("If-Range");
    return !condition || *condition == tag || *condition == modified;
}

void serveImage(ImageStore& images, const Request& req, Response& res) {
    const std::string path = decodedPath(req.path);
    const std::string_view name = std::string_view(path).substr(path.empty() ? 0 : 1);
    // The store is asked only for names that pass the check; a refused name and a missing image
    // get the same 404.
    auto opened = isPlainImageName(name) ? images.open(name) : std::nullopt;
    if (!opened) return replyError(res, 404, "No existe la imagen");

    // HTTP dates hold whole seconds: 5'900'000'000 ns becomes 5, so a client sending back the
    // Last-Modified it received compares as equal.
    const std::time_t modifiedSeconds =
        static_cast<std::time_t>(opened->modifiedNs / 1'000'000'000);
    const std::string& tag = opened->entityTag;
    const std::string modified = httpDate(modifiedSeconds);
    // Lets clients keep a copy but makes them revalidate it before each use.
    res.headers.set("Cache-Control", "no-cache");
    res.headers.set("ETag", tag);
    res.headers.set("Last-Modified", modified);
    res.headers.set("Accept-Ranges", "bytes");
    // Comes after the headers above, so that a 304 carries them too.
    if (notModified(req, tag, modifiedSeconds)) {
        res.status = 304;
        return;
    }

    const char* type = contentTypeOf(*imageTypeFromName(name));
    RangeRequest range;
    if (const std::string* header = req.headers.find("Range");
        header && rangeStillApplies(req, tag, modified)) {
        range = readRange(*header, opened->size);
    }
    switch (range.kind) {
        case RangeRequest::Kind::Whole:
            res.status = 200;
            attachImage(*opened, res, 0, opened->size, type);
            return;
        case RangeRequest::Kind::Part:
            res.status = 206;
            // The last position is inclusive: 50 bytes from 100 of a 1000-byte image give "bytes
            // 100-149/1000".
            res.headers.set("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                 std::to_string(range.first + range.length - 1) +
                                                 "/" + std::to_string(opened->size));
            attachImage(*opened, res, range.first, range.length, type);
            return;
        case RangeRequest::Kind::Unsatisfiable:
            replyError(res, 416, "Rango no válido");
            res.headers.set("Content-Range", "bytes */" + std::to_string(opened->size));
            return;
    }
}

}  // namespace

void addImageFileRoutes(Router& router, ApiContext& api) {
    if (api.images.opensInPlace()) {
        router.getAnyPath(
            [&api](const Request& req, Response& res) { serveImage(api.images, req, res); });
        return;
    }
    router.getAnyPathAsync(storageRoute(
        api, {"image.open", Access::Read},
        [&api](const Request& req, Response& res) { serveImage(api.images, req, res); }));
}

}  // namespace delivery

/*
 * Builds the POST that uploads one file. multipartFileRequest() wraps the framing from
 * multipartHead() and multipartTail() around a FileBodyStream and takes the content length from
 * that stream. The same boundary has to appear in the content-type header, the head and the tail,
 * so the caller passes in a single one, which multipartBoundary() can make.
 */
#include "multipart_upload.h"

#include <QRandomGenerator>

#include "file_body_stream.h"

namespace delivery::http {
namespace {

constexpr std::string_view kBoundaryAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+_-.";
// These sizes are pinned so that an edit to either string stops the build; 70 - 19 leaves 51
// random characters in a boundary.
static_assert(kBoundaryAlphabet.size() == 66);
static_assert(kBoundaryPrefix.size() == 19);

std::string escapedFieldValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR LF pair counts as one break, hence the extra step over the LF; a lone CR or LF is
        // written the same way.
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "%0D%0A";
        } else if (c == '\n') {
            out += "%0D%0A";
        } else if (c == '"') {
            out += "%22";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string multipartBoundary() {
    std::string boundary(kBoundaryPrefix);
    auto* random = QRandomGenerator::system();
    while (boundary.size() < kBoundaryLength) {
        boundary +=
            kBoundaryAlphabet[random->bounded(static_cast<quint32>(kBoundaryAlphabet.size()))];
    }
    return boundary;
}

std::string multipartFileName(const QString& path) {
    // lastIndexOf() gives -1 when nothing is found, so a path without separators starts at 0 and
    // is kept whole. Taking the later of the two turns "a\b/c.txt" into "c.txt".
    const qsizetype separator =
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return escapedFieldValue(path.mid(separator + 1).toStdString());
}

std::string multipartHead(std::string_view boundary, std::string_view fileName) {
    std::string head;
    head += "--";
    head += boundary;
    head += "\r\ncontent-type: application/octet-stream\r\n";
    head += "content-disposition: form-data; name=\"file\"; filename=\"";
    head += fileName;
    head += "\"\r\n";
    // The empty line ends the part's headers; the file's first byte follows directly.
    head += "\r\n";
    return head;
}

std::string multipartTail(std::string_view boundary) {
    // The leading line break belongs to the delimiter, not to the file's content, and the final
    // "--" marks the end of the last part.
    return "\r\n--" + std::string(boundary) + "--\r\n";
}

HttpRequest multipartFileRequest(std::string url, const QString& path, std::string_view boundary) {
    auto body = std::make_shared<FileBodyStream>(multipartHead(boundary, multipartFileName(path)),
                                                 path, multipartTail(boundary));
    HttpRequest request;
    request.method = HttpRequest::Method::Post;
    request.url = std::move(url);
    request.headers.set("content-type", "multipart/form-data; boundary=" + std::string(boundary));
    // Counts head, file and tail together, and has to be read before the next line moves body
    // away.
    request.headers.set("content-length", std::to_string(body->size()));
    request.streamBody = std::move(body);
    // Only the status counts: the reply's body, whatever its size, is not read.
    request.readReplyBody = false;
    return request;
}

}  // namespace delivery::http

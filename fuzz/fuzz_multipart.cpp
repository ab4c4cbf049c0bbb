// The upload body the client builds for any file name, read by the back end's own upload route.
// Whatever the name, the body must frame exactly one part "file" whose name the server reads
// back as the client escaped it (no line break or quote of the name may leak into the framing),
// and the server must answer as its rules say for that name and content: stored byte for byte,
// or refused for the name, the size or the content, never as a malformed form.
//
// Input layout: the file's path as UTF-8, a NUL byte, then the file's content.

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "images/image_names.h"
#include "images/image_types.h"
#include "providers/errors/errors.h"
#include "providers/http/multipart_upload.h"
#include "providers/images_provider.h"
#include "server_fixture.h"

using fuzzing::ServerFixture;

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& name) {
    std::fprintf(stderr, "%s; name sent: \"%s\"\n", what.c_str(), name.c_str());
    std::abort();
}

void checkBoundary(const std::string& boundary) {
    const bool shaped = boundary.size() == delivery::http::kBoundaryLength &&
                        boundary.starts_with(delivery::http::kBoundaryPrefix) &&
                        boundary.find_first_not_of(
                            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstu"
                            "vwxyz0123456789+_-.") == std::string::npos;
    if (!shaped) fail("boundary " + boundary, "");
}

// The name never holds what could end its quoted header field or the header line.
void checkSentName(const QString& path, const std::string& name) {
    if (name.find_first_of("\r\n\"/\\") != std::string::npos) fail("unescaped character", name);
    const QString last = path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const bool plain = !last.contains(QLatin1Char('\r')) && !last.contains(QLatin1Char('\n')) &&
                       !last.contains(QLatin1Char('"'));
    if (plain && name != last.toStdString()) fail("a plain last segment was changed", name);
}

// Reads the stream the way curl does, in slices of varying size.
std::string drain(delivery::http::BodyStream& body) {
    std::string bytes;
    char buffer[512];
    for (std::size_t slice = 1;; slice = slice % sizeof buffer + 1) {
        const std::size_t n = body.read(buffer, slice);
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    if (bytes.size() != body.size()) fail("body length differs from the announced one", "");
    return bytes;
}

std::string httpRequest(const delivery::http::HttpRequest& upload, const std::string& body) {
    std::string request = "POST /upload HTTP/1.1\r\nHost: fuzz\r\n";
    for (const auto& [name, value] : upload.headers.entries()) {
        request += name + ": " + value + "\r\n";
    }
    return request + "\r\n" + body;
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void checkReply(const std::string& name, const std::string& content,
                const fuzzing::ParsedReply& reply) {
    int expected = 200;
    const auto type = delivery::imageTypeFromName(name);
    if (!delivery::isPlainImageName(name)) {
        expected = 400;
    } else if (content.size() > ServerFixture::kMaxImageBytes) {
        expected = 413;
    } else if (!delivery::contentLooksLike(*type, content.substr(0, delivery::kSignatureBytes))) {
        expected = 415;
    }
    if (reply.status != expected) {
        fail("status " + std::to_string(reply.status) + " where " + std::to_string(expected) +
                 " was due: " + reply.body,
             name);
    }
    if (expected == 200 && readFile(ServerFixture::get().imageFolder() / name) != content) {
        fail("the stored image differs from the file", name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir files;
    auto& fixture = ServerFixture::get();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = std::min(input.find('\0'), input.size());
    const QString path = QString::fromUtf8(input.data(), static_cast<qsizetype>(cut));
    const std::string content(input.substr(std::min(cut + 1, input.size())));

    const std::string boundary = delivery::http::multipartBoundary();
    checkBoundary(boundary);
    const std::string name = delivery::http::multipartFileName(path);
    checkSentName(path, name);

    // The real request needs a real file: one in a folder of our own, under the path's last
    // segment. Segments no file system holds ("", ".", "..", too long) end the check here.
    const QString segment = path.mid(
        std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    const QString local = files.filePath(segment);
    QFile file(local);
    if (segment == QLatin1String(".") || segment == QLatin1String("..") || segment.isEmpty() ||
        !file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return 0;
    }
    file.write(content.data(), static_cast<qint64>(content.size()));
    file.close();

    const delivery::service::ServiceEnv env{nullptr, nullptr, "http://127.0.0.1:8080", ""};
    const delivery::http::HttpRequest upload = delivery::uploadRequest(env, local, boundary);
    const std::string body = drain(*upload.streamBody);
    QFile::remove(local);

    const std::string reply = fixture.api().serve(httpRequest(upload, body));
    checkReply(name, content, fuzzing::parseReply(reply));
    fixture.checkAccessLog();
    fixture.checkAndRestoreFiles();
    return 0;
}

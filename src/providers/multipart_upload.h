#pragma once

#include <QString>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "http_types.h"
#include "service_env.h"

namespace delivery {

// The upload of one local file to the API server's "/upload": a multipart/form-data body with
// the single part "file", its bytes streamed from disk while the request is sent.

inline constexpr std::string_view kBoundaryPrefix = "delivery-multipart-";
inline constexpr std::size_t kBoundaryLength = 70;

// A fresh boundary: the fixed prefix and random characters from letters, digits and "+_-.".
std::string multipartBoundary();

// The name a path is sent under: its last segment after "/" or "\", with line breaks written
// "%0D%0A" and double quotes "%22", so the name cannot break out of its quoted header field.
std::string multipartFileName(const QString& path);

// The bytes before and after the file's content.
std::string multipartHead(std::string_view boundary, std::string_view fileName);
std::string multipartTail(std::string_view boundary);

// The whole request, its length taken from the file on disk. Throws FileError when the file
// cannot be opened.
HttpRequest uploadRequest(const ServiceEnv& env, const QString& path, std::string_view boundary);

// Sends the file and yields the reply's HTTP status; the reply body is not looked at.
QCoro::Task<int> uploadFile(const ServiceEnv& env, QString path);

}  // namespace delivery

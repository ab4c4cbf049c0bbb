#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "http_types.h"

namespace delivery::http {

// The upload of one local file: a multipart/form-data body with the single part "file", its
// bytes streamed from disk while the request is sent.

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

// The whole POST of the file to `url`, its length taken from the file on disk. Only the reply's
// status is read, never its body. Throws FileError when the file cannot be opened.
HttpRequest multipartFileRequest(std::string url, const QString& path, std::string_view boundary);

}  // namespace delivery::http

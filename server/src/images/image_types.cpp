/*
 * Links a file name, the leading bytes of a file and a content type through ImageType. The
 * extension picks the type, the signature check tells whether given bytes fit that type, and the
 * type picks the content type. Nothing is kept between calls except a constant table.
 */
#include "images/image_types.h"

#include <array>
#include <string>

#include "text/ascii_case.h"

namespace delivery {

namespace {

// substr stops at the end of the input, so bytes shorter than the prefix compare unequal instead
// of being read past their end.
bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::optional<ImageType> imageTypeFromName(std::string_view fileName) {
    // Only the part after the last dot counts: "a.tar.PNG" gives "png", and "photo." gives an
    // empty extension that matches no entry.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string extension = text::asciiLower(fileName.substr(dot + 1));

    static const std::array<std::pair<std::string_view, ImageType>, 9> kExtensions = {{
        {"jpg", ImageType::Jpeg},
        {"jpeg", ImageType::Jpeg},
        {"png", ImageType::Png},
        {"apng", ImageType::Apng},
        {"gif", ImageType::Gif},
        {"bmp", ImageType::Bmp},
        {"webp", ImageType::Webp},
        {"tif", ImageType::Tiff},
        {"tiff", ImageType::Tiff},
    }};
    for (const auto& [known, type] : kExtensions) {
        if (extension == known) return type;
    }
    return std::nullopt;
}

bool contentLooksLike(ImageType type, std::string_view bytes) {
    using namespace std::string_view_literals;
    switch (type) {
        case ImageType::Jpeg:
            return startsWith(bytes, "\xFF\xD8\xFF"sv);
        case ImageType::Png:
        case ImageType::Apng:
            return startsWith(bytes, "\x89PNG\r\n\x1A\n"sv);
        case ImageType::Gif:
            return startsWith(bytes, "GIF87a"sv) || startsWith(bytes, "GIF89a"sv);
        case ImageType::Bmp:
            // "BM" alone is two common letters; the reserved header fields must also be zero.
            return bytes.size() >= 10 && startsWith(bytes, "BM"sv) &&
                   bytes.substr(6, 4) == "\0\0\0\0"sv;
        case ImageType::Webp:
            // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not
            // compared.
            return bytes.size() >= 12 && startsWith(bytes, "RIFF"sv) &&
                   bytes.substr(8, 4) == "WEBP"sv;
        case ImageType::Tiff:
            // The sv suffix keeps the zero bytes inside these literals; as a plain C string
            // "MM\0*" would end after "MM".
            return startsWith(bytes, "II*\0"sv) || startsWith(bytes, "MM\0*"sv);
    }
    return false;
}

const char* contentTypeOf(ImageType type) {
    switch (type) {
        case ImageType::Jpeg:
            return "image/jpeg";
        case ImageType::Png:
            return "image/png";
        case ImageType::Apng:
            return "image/apng";
        case ImageType::Gif:
            return "image/gif";
        case ImageType::Bmp:
            return "image/bmp";
        case ImageType::Webp:
            return "image/webp";
        case ImageType::Tiff:
            return "image/tiff";
    }
    return "application/octet-stream";
}

}  // namespace delivery

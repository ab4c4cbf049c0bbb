#pragma once

#include <optional>
#include <string_view>

namespace delivery {

enum class ImageType { Jpeg, Png, Apng, Gif, Bmp, Webp, Tiff };

// The image type a file name announces by its extension, compared without regard to letter
// case; only the extensions the client's picker offers (jpg, jpeg, png, bmp, webp, gif, tif,
// tiff, apng) have one.
std::optional<ImageType> imageTypeFromName(std::string_view fileName);

// Whether the first bytes of a file are those of an image of `type`. An APNG starts as a PNG,
// and a PNG may hold animation chunks, so the two accept each other's signature.
bool contentLooksLike(ImageType type, std::string_view leadingBytes);

// How many leading bytes contentLooksLike needs to decide.
inline constexpr size_t kSignatureBytes = 12;

const char* contentTypeOf(ImageType type);

}  // namespace delivery

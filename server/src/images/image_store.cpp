/*
 * Hands an opened image to a response, as a range of its file when it holds one, otherwise through
 * its source.
 */
#include "images/image_store.h"

namespace delivery {

void OpenedImage::attachTo(Response& res, std::uint64_t offset, std::uint64_t length,
                           std::string_view contentType) const {
    if (file) {
        res.setFile(*file, offset, length, contentType);
    } else {
        res.setSource(source, offset, length, contentType);
    }
}

}  // namespace delivery

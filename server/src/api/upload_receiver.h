#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "images/image_types.h"
#include "storage/image_store.h"

namespace delivery {

// Takes the parts of one multipart upload as they stream in and keeps the part named "file":
// its file name must be a plain image name, its content must start like an image of the type
// the extension announces, and it must not exceed the size limit. The bytes go straight to the
// image store's writer; only finish() makes them visible, complete, under the final name.
class UploadReceiver {
public:
    struct Outcome {
        int httpStatus = 200;
        std::string message;
        std::string storedName;  // set when the image was stored
    };

    UploadReceiver(ImageStore& images, std::uint64_t maxBytes);

    // Each returns false to stop reading the request; the reason is then in finish().
    bool startPart(std::string_view fieldName, std::string_view fileName);
    bool receive(const char* data, size_t size);

    // `bodyComplete` is false when the request ended early or could not be parsed; nothing is
    // stored then.
    Outcome finish(bool bodyComplete);

private:
    bool refuse(int httpStatus, std::string message);

    ImageStore& images_;
    std::uint64_t maxBytes_;
    bool inFilePart_ = false;
    bool sawFilePart_ = false;
    std::optional<Outcome> refusal_;
    std::string name_;
    ImageType type_ = ImageType::Png;
    std::unique_ptr<ImageWriter> writer_;
    std::string signature_;
    std::uint64_t received_ = 0;
};

}  // namespace delivery

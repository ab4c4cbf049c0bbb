#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "storage/image_store.h"

namespace delivery {

// The images in a folder of the server's own (the embedded default). Only regular files are
// seen, never symbolic links; names are plain file names, so access never leaves the folder.
// Uploads go into a hidden temporary file beside their final place, which commit() flushes and
// renames over the name; an open file keeps its content when the name is replaced or removed.
class ImageFolder final : public ImageStore {
public:
    // Creates the folder when missing and removes temporary files a crash may have left.
    explicit ImageFolder(std::filesystem::path directory);

    std::vector<std::string> names() override;
    bool remove(std::string_view name) override;
    std::vector<std::string> removeAndList(std::string_view name) override;
    std::unique_ptr<ImageWriter> createWriter(std::string_view name) override;
    std::optional<OpenedImage> open(std::string_view name) override;
    bool opensInPlace() const override { return true; }
    // Removes the temporary files of uploads that never finished.
    void removeUnfinished() override;

private:
    std::filesystem::path directory_;
};

}  // namespace delivery

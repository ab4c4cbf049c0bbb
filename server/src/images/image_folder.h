#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace delivery {

// Receives one upload into a temporary file beside its final place. Nothing is visible under
// the final name until commit(), which renames the complete, flushed file over it in one step;
// a writer dropped before that removes its temporary file.
class ImageWriter {
public:
    ImageWriter(std::filesystem::path temporary, std::filesystem::path final, int fd);
    ~ImageWriter();
    ImageWriter(const ImageWriter&) = delete;
    ImageWriter& operator=(const ImageWriter&) = delete;

    bool write(const char* data, size_t size);
    // Makes the file durable under its final name: the data is flushed, the file renamed over
    // the name, and the folder flushed so that the rename itself survives a power cut. False
    // when any step fails; the temporary file is then gone.
    bool commit();

private:
    void discard();

    std::filesystem::path temporary_;
    std::filesystem::path final_;
    int fd_;
};

// A file opened for reading; the descriptor keeps the content even if the name is replaced or
// removed meanwhile.
struct OpenedImage {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::uint64_t modifiedNs = 0;  // since the Unix epoch
};

// The folder of uploaded images. Every name passed in must satisfy isPlainImageName, which
// keeps all access inside the folder; only regular files are seen, never symbolic links.
class ImageFolder {
public:
    // Creates the folder when missing and removes temporary files a crash may have left.
    explicit ImageFolder(std::filesystem::path directory);

    // Names of the images in the folder, in byte order.
    std::vector<std::string> names() const;
    // False when there was no such image.
    bool remove(std::string_view name);
    std::unique_ptr<ImageWriter> createWriter(std::string_view name);
    std::optional<OpenedImage> open(std::string_view name) const;
    // Removes the temporary files of uploads that never finished.
    void removeTemporaryFiles() const;

private:
    std::filesystem::path directory_;
};

}  // namespace delivery

/*
 * Keeps images as plain files in one directory. An upload runs from createWriter through write
 * calls to commit, which moves the temporary file onto the image's name; listing, opening and
 * removing work on the finished files. The temporary prefix ties the two sides together: its
 * leading dot keeps such files out of the listing and lets leftovers be recognised. Names are
 * joined to the directory unchecked here, so callers must have passed them through
 * isPlainImageName.
 */
#include "storage/folder/image_folder.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "images/image_names.h"

namespace delivery {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTemporaryPrefix = ".upload-";

// 12 random bytes become 24 hex digits; the extra element of the array takes the terminating zero
// that sodium_bin2hex writes.
std::string temporaryName() {
    std::array<unsigned char, 12> random{};
    randombytes_buf(random.data(), random.size());
    std::array<char, random.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    return std::string(kTemporaryPrefix) + hex.data() + ".part";
}

// symlink_status does not follow links, so a link to a regular file gives false, as does a missing
// path.
bool isRegularFileNotLink(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() == fs::file_type::regular;
}

// Changes whenever the file under the name changes: an upload renames a new file (a new inode)
// over the old one.
std::string entityTag(const struct stat& info, std::uint64_t modifiedNs) {
    // Three values of at most 16 hex digits, two quotes, two dashes and the terminating zero need
    // 53 bytes at most.
    char text[96];
    std::snprintf(
        text, sizeof text, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(info.st_ino),
        static_cast<unsigned long long>(info.st_size), static_cast<unsigned long long>(modifiedNs));
    return text;
}

// Receives one upload into a temporary file beside its final place.
class FileWriter final : public ImageWriter {
public:
    FileWriter(fs::path temporary, fs::path final, int fd)
        : temporary_(std::move(temporary)), final_(std::move(final)), fd_(fd) {}
    ~FileWriter() override { discard(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool write(const char* data, size_t size) override;
    // The data is flushed, the file renamed over the name, and the folder flushed so that the
    // rename itself survives a power cut. The temporary file is gone when any step fails.
    bool commit() override;

private:
    void discard();

    fs::path temporary_;
    fs::path final_;
    // Also the writer's state: it is -1 once the upload is committed or discarded, which turns the
    // discard in the destructor into a no-op.
    int fd_;
};

void FileWriter::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    ::unlink(temporary_.c_str());
}

bool FileWriter::write(const char* data, size_t size) {
    // A write may take fewer bytes than offered, so the rest is offered again, and one interrupted
    // by a signal is repeated.
    while (size > 0) {
        const ssize_t written = ::write(fd_, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

bool FileWriter::commit() {
    if (fd_ < 0) return false;
    // Flushed before the rename, so a crash can never leave a short file under the final name.
    if (::fsync(fd_) != 0 || ::rename(temporary_.c_str(), final_.c_str()) != 0) {
        discard();
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    // The new file already stands under its final name here, so false from this point on means
    // only that the rename may not survive a power cut.
    const int folder = ::open(final_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return false;
    const bool synced = ::fsync(folder) == 0;
    ::close(folder);
    return synced;
}

}  // namespace

ImageFolder::ImageFolder(fs::path directory) : directory_(std::move(directory)) {
    fs::create_directories(directory_);
    removeUnfinished();
}

// Goes by the prefix alone and would also delete the file of an upload under way, so it belongs
// before the first createWriter, as in the constructor.
void ImageFolder::removeUnfinished() {
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().starts_with(kTemporaryPrefix)) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

std::vector<std::string> ImageFolder::names() {
    std::vector<std::string> result;
    std::error_code error;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        if (isPlainImageName(name) && isRegularFileNotLink(it->path())) {
            result.push_back(std::move(name));
        }
    }
    // Byte order puts capitals first: "B.png" comes before "a.png".
    std::sort(result.begin(), result.end());
    return result;
}

bool ImageFolder::remove(std::string_view name) {
    const fs::path path = directory_ / fs::path(std::string(name));
    if (!isRegularFileNotLink(path)) return false;
    return ::unlink(path.c_str()) == 0;
}

// Whether the image existed is ignored; the caller gets the names left either way.
std::vector<std::string> ImageFolder::removeAndList(std::string_view name) {
    remove(name);
    return names();
}

std::unique_ptr<ImageWriter> ImageFolder::createWriter(std::string_view name) {
    fs::path temporary = directory_ / temporaryName();
    // O_EXCL fails on an existing name instead of writing into that file. The umask narrows the
    // mode: with the 0077 set in main, 0644 becomes 0600.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create a temporary file in the image folder");
    return std::make_unique<FileWriter>(std::move(temporary), directory_ / std::string(name), fd);
}

std::optional<OpenedImage> ImageFolder::open(std::string_view name) {
    const fs::path path = directory_ / fs::path(std::string(name));
    // O_NOFOLLOW makes a symbolic link fail to open. The type and size then come from the
    // descriptor, so they describe the file opened even if the name is replaced meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    OpenedImage image;
    image.size = static_cast<std::uint64_t>(info.st_size);
    // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
    image.modifiedNs = static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1'000'000'000ULL +
                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
    image.entityTag = entityTag(info, image.modifiedNs);
    image.file.emplace(fd);
    return image;
}

}  // namespace delivery

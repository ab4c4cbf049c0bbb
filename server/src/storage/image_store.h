#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/byte_source.h"
#include "util/shared_file.h"

namespace delivery {

// One upload on its way in. Nothing is visible under its name until commit(), which makes the
// whole image visible in one step; a writer dropped before that leaves nothing behind.
class ImageWriter {
public:
    virtual ~ImageWriter() = default;
    // False when the bytes cannot be kept (a full disk).
    virtual bool write(const char* data, size_t size) = 0;
    // Makes the image durable and visible under its name, replacing any image of that name in
    // one step. False when it could not; nothing is visible then.
    virtual bool commit() = 0;
};

// An image as it was when opened: what is read through it stays that image even when the name is
// replaced or removed meanwhile.
struct OpenedImage {
    std::uint64_t size = 0;
    // An entity tag, quoted; it changes whenever the name is given other content.
    std::string entityTag;
    std::uint64_t modifiedNs = 0;  // since the Unix epoch
    // The content: an open file (sent by the kernel), or else a source read piece by piece.
    std::optional<SharedFile> file;
    std::shared_ptr<ByteSource> source;
};

// Where uploaded images are kept: a folder of the server's own, or a database that several
// servers share. Every name passed in must satisfy isPlainImageName. Any call may throw
// TemporarilyUnavailable when the images are out of reach for now. Calls are made on the
// storage queue, except open() of a store that opensInPlace().
class ImageStore {
public:
    virtual ~ImageStore() = default;

    // The names, in byte order.
    virtual std::vector<std::string> names() = 0;
    // False when there was no such image.
    virtual bool remove(std::string_view name) = 0;
    // Removes the image, when there is one, and gives the names left, in one step: nothing is
    // removed unless the names can be read too.
    virtual std::vector<std::string> removeAndList(std::string_view name) = 0;
    virtual std::unique_ptr<ImageWriter> createWriter(std::string_view name) = 0;
    virtual std::optional<OpenedImage> open(std::string_view name) = 0;
    // Whether open() and the reading of what it opens only wait on the page cache, as a file of
    // the server's own disk does: such an image may be served from a thread that serves
    // connections, as sendfile(2) serves it anyway. Otherwise open() runs on the storage queue.
    virtual bool opensInPlace() const = 0;
    // On stop: removes what uploads that never finished left behind.
    virtual void removeUnfinished() = 0;

    // Pieces of pictures served from the store's own cache, and read from storage instead;
    // nullopt for a store that keeps none (a folder has the kernel's page cache).
    struct CacheCounts {
        std::uint64_t hits = 0;
        std::uint64_t misses = 0;
    };
    virtual std::optional<CacheCounts> cacheCounts() const { return std::nullopt; }
};

}  // namespace delivery

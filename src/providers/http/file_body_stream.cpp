/*
 * Presents the head, the file and the tail as one run of bytes addressed by position_. The
 * constructor opens the file and fixes its length, from which size() and the borders between the
 * three ranges follow. read() copies from whichever range the position is in, leaving the middle
 * one to readFile(). File reads are sequential and never seek to position_, so the file's own
 * offset and position_ must move together, which is why rewind() resets both.
 */
#include "file_body_stream.h"

#include <algorithm>
#include <cstring>

#include "providers/errors/errors.h"

namespace delivery::http {
namespace {

std::string describe(const QFile& file) {
    return "\"" + file.fileName().toStdString() + "\": " + file.errorString().toStdString();
}

}  // namespace

FileBodyStream::FileBodyStream(std::string head, const QString& path, std::string tail)
    : head_(std::move(head)), tail_(std::move(tail)), file_(path) {
    if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw errors::FileError("Cannot open " + describe(file_));
    // Taken from the open file, so a later rename or removal of the path changes nothing.
    const qint64 size = file_.size();
    if (size < 0) throw errors::FileError("Cannot read the length of " + describe(file_));
    fileSize_ = static_cast<std::uint64_t>(size);
}

std::uint64_t FileBodyStream::size() const { return head_.size() + fileSize_ + tail_.size(); }

std::size_t FileBodyStream::read(char* buffer, std::size_t capacity) {
    std::size_t written = 0;
    // Carries on across borders, so a short count means the body has ended. With a head of 10, a
    // file of 100, a tail of 5 and a capacity of 64, successive calls return 64 (10 + 54), 51 (46
    // + 5) and 0.
    while (written < capacity && position_ < size()) {
        const std::uint64_t fileStart = head_.size();
        const std::uint64_t tailStart = fileStart + fileSize_;
        char* out = buffer + written;
        const std::size_t room = capacity - written;
        std::size_t n = 0;
        if (position_ < fileStart) {
            n = std::min<std::uint64_t>(room, fileStart - position_);
            std::memcpy(out, head_.data() + position_, n);
        } else if (position_ < tailStart) {
            // The cap at tailStart keeps out bytes appended to the file after its length was
            // taken.
            n = readFile(out, std::min<std::uint64_t>(room, tailStart - position_));
        } else {
            n = std::min<std::uint64_t>(room, size() - position_);
            std::memcpy(out, tail_.data() + (position_ - tailStart), n);
        }
        position_ += n;
        written += n;
    }
    return written;
}

std::size_t FileBodyStream::readFile(char* buffer, std::size_t capacity) {
    const qint64 n = file_.read(buffer, static_cast<qint64>(capacity));
    if (n < 0) throw errors::FileError("Cannot read " + describe(file_));
    // read() asks only while file bytes are still due, so zero means the file ended early;
    // returning it would leave that loop spinning without progress.
    if (n == 0) {
        throw errors::FileError("\"" + file_.fileName().toStdString() + "\" became shorter than " +
                                std::to_string(fileSize_) + " bytes while it was being sent");
    }
    return static_cast<std::size_t>(n);
}

void FileBodyStream::rewind() {
    // Seeking first leaves position_ unchanged when the seek fails.
    if (!file_.seek(0)) throw errors::FileError("Cannot rewind " + describe(file_));
    position_ = 0;
}

}  // namespace delivery::http

#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <string>

#include "http_types.h"

namespace delivery::http {

// A request body made of a fixed head, a local file's bytes and a fixed tail. The file is
// opened and its length taken when the stream is made, so the body's exact size is known
// before sending; its bytes are read from disk only while curl asks for them, a slice at a
// time, so a file of any size never sits in memory whole.
class FileBodyStream final : public BodyStream {
public:
    // Throws FileError when the file cannot be opened for reading.
    FileBodyStream(std::string head, const QString& path, std::string tail);

    std::uint64_t size() const override;
    // Throws FileError when the file cannot be read or ends before the length taken at the
    // start: a body shorter than its announced length must never go out.
    std::size_t read(char* buffer, std::size_t capacity) override;
    void rewind() override;

    std::uint64_t fileSize() const { return fileSize_; }

private:
    std::size_t readFile(char* buffer, std::size_t capacity);

    std::string head_;
    std::string tail_;
    QFile file_;
    std::uint64_t fileSize_ = 0;
    std::uint64_t position_ = 0;
};

}  // namespace delivery::http

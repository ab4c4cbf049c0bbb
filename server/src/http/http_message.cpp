/*
 * Keeps header fields in a vector searched from the front, and a reply's body in one of four
 * forms. Each body setter clears the other forms and sets Content-Type, so the readers can tell
 * the form by which pointer is set.
 */
#include "http/http_message.h"

#include <algorithm>

namespace delivery {

void Headers::add(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void Headers::set(std::string_view name, std::string value) {
    // The new field goes to the end, not to the old one's place. `name` must not view a field of
    // this list, since it is copied only after the removal.
    remove(name);
    fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::remove(std::string_view name) {
    std::erase_if(fields_,
                  [&](const Field& field) { return equalsIgnoringAsciiCase(field.first, name); });
}

const std::string* Headers::find(std::string_view name) const {
    for (const auto& [fieldName, value] : fields_) {
        // Points into the vector: a later add, set or remove may invalidate it.
        if (equalsIgnoringAsciiCase(fieldName, name)) return &value;
    }
    return nullptr;
}

std::string Headers::value(std::string_view name) const {
    const std::string* found = find(name);
    return found ? *found : std::string();
}

void Response::setText(std::string bytes, std::string_view contentType) {
    text_ = std::move(bytes);
    shared_.reset();
    file_.reset();
    source_.reset();
    headers.set("Content-Type", std::string(contentType));
}

void Response::setShared(std::shared_ptr<const std::string> bytes, std::string_view contentType) {
    text_.clear();
    // A null pointer here gives an empty body, because text() then falls back to the cleared
    // text_.
    shared_ = std::move(bytes);
    file_.reset();
    source_.reset();
    headers.set("Content-Type", std::string(contentType));
}

void Response::setFile(SharedFile file, std::uint64_t offset, std::uint64_t length,
                       std::string_view contentType) {
    text_.clear();
    shared_.reset();
    // Held through a shared_ptr, so copies of the reply refer to the same SharedFile object.
    file_ = std::make_shared<SharedFile>(std::move(file));
    source_.reset();
    fileOffset_ = offset;
    fileLength_ = length;
    headers.set("Content-Type", std::string(contentType));
}

void Response::setSource(std::shared_ptr<ByteSource> source, std::uint64_t offset,
                         std::uint64_t length, std::string_view contentType) {
    text_.clear();
    shared_.reset();
    file_.reset();
    source_ = std::move(source);
    fileOffset_ = offset;
    fileLength_ = length;
    headers.set("Content-Type", std::string(contentType));
}

std::string_view Response::text() const {
    if (shared_) return *shared_;
    return text_;
}

std::uint64_t Response::bodyLength() const {
    // The length of the range, not of the file: offset 1000 with length 200 gives 200. It stays
    // the same after omitBody().
    return file_ || source_ ? fileLength_ : text().size();
}

}  // namespace delivery

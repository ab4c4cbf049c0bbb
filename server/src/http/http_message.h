#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "text/ascii_case.h"
#include "util/byte_source.h"
#include "util/shared_file.h"

namespace delivery {

// Header fields in the order they arrived or were set. Names compare without regard to ASCII
// letter case; values are kept byte for byte, never decoded.
class Headers {
public:
    using Field = std::pair<std::string, std::string>;

    void add(std::string name, std::string value);
    // Replaces every field of that name with one.
    void set(std::string_view name, std::string value);
    void remove(std::string_view name);

    // The first field of that name, or null.
    const std::string* find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name) != nullptr; }
    // The first value of that name, or "" when there is none.
    std::string value(std::string_view name) const;

    size_t size() const { return fields_.size(); }
    std::vector<Field>::const_iterator begin() const { return fields_.begin(); }
    std::vector<Field>::const_iterator end() const { return fields_.end(); }

private:
    std::vector<Field> fields_;
};

using text::equalsIgnoringAsciiCase;

// A request as the routes see it.
struct Request {
    std::string method;  // as sent: "GET", "POST", ...
    std::string target;  // the request target as sent, query included
    std::string path;    // the target up to "?" or "#", not decoded
    Headers headers;
    std::string body;           // routes that take their body whole; empty otherwise
    std::string clientAddress;  // the peer, or the last X-Forwarded-For hop of a trusted proxy
    std::string clientNetwork;  // what limits count the client by: see clientNetworkOf()
    std::string requestId;      // for the reply, the logs and error lines: see requestIdOf()
};

// A reply as the routes build it. The body is text held by the reply, text shared with others
// (a cached reply), or a byte range of an open file or of a byte source (a database), which the
// listener streams in pieces; a source that fails cuts the reply short.
class Response {
public:
    int status = 200;
    Headers headers;
    // Set by the listener's replies that leave a request body unread.
    bool closeConnection = false;

    void setText(std::string bytes, std::string_view contentType);
    void setShared(std::shared_ptr<const std::string> bytes, std::string_view contentType);
    void setFile(SharedFile file, std::uint64_t offset, std::uint64_t length,
                 std::string_view contentType);
    void setSource(std::shared_ptr<ByteSource> source, std::uint64_t offset, std::uint64_t length,
                   std::string_view contentType);
    // Drops the body but keeps its length for Content-Length (the reply to HEAD).
    void omitBody() { omitBody_ = true; }

    // The bytes of a text or shared body (empty for a file or source body).
    std::string_view text() const;
    const SharedFile* file() const { return file_ ? &*file_ : nullptr; }
    ByteSource* source() const { return source_.get(); }
    // Where the range of a file or source body starts.
    std::uint64_t fileOffset() const { return fileOffset_; }
    std::uint64_t bodyLength() const;
    bool bodyOmitted() const { return omitBody_; }

private:
    std::string text_;
    std::shared_ptr<const std::string> shared_;
    std::shared_ptr<SharedFile> file_;
    std::shared_ptr<ByteSource> source_;
    std::uint64_t fileOffset_ = 0;
    std::uint64_t fileLength_ = 0;
    bool omitBody_ = false;
};

}  // namespace delivery

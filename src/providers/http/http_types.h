#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace delivery::http {

// Ordered header set. Names compare without regard to case; setting a present name replaces
// its value and keeps the letter case of the name as first set.
class HeaderList {
public:
    using Entry = std::pair<std::string, std::string>;

    void set(std::string_view name, std::string_view value);
    // Appends without replacing; replies may repeat a header.
    void add(std::string_view name, std::string_view value);
    // Drops every entry under that name.
    void remove(std::string_view name);
    // The last value under that name, if any.
    std::optional<std::string> get(std::string_view name) const;
    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<Entry> entries_;
};

// A character of an HTTP token (a header name, a media type and its parameter names): a
// visible ASCII character other than a delimiter.
bool isTokenChar(char c);

// A request body produced while it is sent, so that large files never sit in memory whole.
class BodyStream {
public:
    virtual ~BodyStream() = default;
    // Exact number of bytes the stream produces; known before sending.
    virtual std::uint64_t size() const = 0;
    // Copies up to `capacity` next bytes into `buffer` and returns how many; throws on failure.
    virtual std::size_t read(char* buffer, std::size_t capacity) = 0;
    // Starts again from the first byte (a redirect may need the body twice).
    virtual void rewind() = 0;
};

struct HttpRequest {
    enum class Method { Get, Post };

    Method method = Method::Get;
    std::string url;
    HeaderList headers;
    // A POST carries either a text body (sent as UTF-8) or a stream of bytes.
    std::optional<std::string> textBody;
    std::shared_ptr<BodyStream> streamBody;
    // Replies larger than this fail instead of filling memory.
    std::uint64_t maxReplyBytes = 64ull * 1024 * 1024;
    // When false, nothing of a reply's body is read: the call ends with the status and headers,
    // however large a body follows (the upload needs only the status).
    bool readReplyBody = true;
};

struct HttpResponse {
    int status = 0;
    HeaderList headers;
    std::string body;  // raw bytes
};

}  // namespace delivery::http

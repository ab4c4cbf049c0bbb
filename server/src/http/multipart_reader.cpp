/*
 * Splits a multipart/form-data body into parts while its bytes arrive in pieces of any size. feed
 * appends them to pending_ and runs step until more bytes are needed or reading has ended. step
 * goes from Preamble through AfterBoundary, Headers and Body, and returns to AfterBoundary at each
 * further delimiter. readHeaders announces a part through partStarted before Body passes its bytes
 * to partData. formBoundaryOf extracts the boundary that the constructor takes.
 */
#include "http/multipart_reader.h"

#include <algorithm>
#include <optional>

#include "http/http_message.h"

namespace delivery {

namespace {

constexpr size_t kMaxHeaderBlock = 8 * 1024;
constexpr size_t kMaxBoundary = 70;  // RFC 2046

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The value of parameter `key` in a header value such as
//   form-data; name="file"; filename="a b.png"
// Quoted values are taken as they stand up to the closing quote (browsers and our client escape
// a quote in a file name as %22 and never use backslash escapes).
std::optional<std::string> parameter(std::string_view value, std::string_view key) {
    // Starting at the first ';' skips the leading value, such as form-data. Each later turn starts
    // at the ';' that ended the parameter before it.
    size_t position = value.find(';');
    while (position != std::string_view::npos && position < value.size()) {
        ++position;
        while (position < value.size() && (value[position] == ' ' || value[position] == '\t')) {
            ++position;
        }
        const size_t equals = value.find('=', position);
        if (equals == std::string_view::npos) return std::nullopt;
        const std::string_view name = trimmed(value.substr(position, equals - position));
        std::string_view text;
        size_t next = 0;
        if (equals + 1 < value.size() && value[equals + 1] == '"') {
            const size_t close = value.find('"', equals + 2);
            if (close == std::string_view::npos) return std::nullopt;
            text = value.substr(equals + 2, close - equals - 2);
            // The search resumes at the closing quote, so a ';' inside the quotes, as in
            // filename="a;b.png", does not end the parameter.
            next = value.find(';', close);
        } else {
            next = value.find(';', equals);
            text = trimmed(value.substr(equals + 1, next == std::string_view::npos
                                                        ? std::string_view::npos
                                                        : next - equals - 1));
        }
        // The first parameter with a matching name wins; later duplicates are not reached.
        if (equalsIgnoringAsciiCase(name, key)) return std::string(text);
        position = next;
    }
    return std::nullopt;
}

}  // namespace

std::string formBoundaryOf(std::string_view contentType) {
    const size_t semicolon = contentType.find(';');
    if (!equalsIgnoringAsciiCase(trimmed(contentType.substr(0, semicolon)),
                                 "multipart/form-data")) {
        return {};
    }
    auto boundary = parameter(contentType, "boundary");
    if (!boundary || boundary->empty() || boundary->size() > kMaxBoundary) return {};
    return *boundary;
}

// The delimiter includes the line break before the dashes, because that break belongs to the
// boundary and not to the part's data. For boundary X it is the five bytes CR, LF, '-', '-', X.
MultipartReader::MultipartReader(std::string_view boundary, Callbacks callbacks)
    : delimiter_("\r\n--" + std::string(boundary)), callbacks_(std::move(callbacks)) {
    // The first boundary may open the body without a line break before it.
    pending_ = "\r\n";
}

bool MultipartReader::feed(std::string_view bytes) {
    if (state_ == State::Failed) return false;
    if (state_ == State::Done) return true;  // the epilogue is ignored
    pending_.append(bytes);
    // step returns true after each change of state, so a single call can pass through several
    // small parts.
    while (step()) {
    }
    return state_ != State::Failed;
}

// Makes what progress the buffered bytes allow; false when more bytes are needed.
bool MultipartReader::step() {
    switch (state_) {
        case State::Preamble: {
            const size_t found = pending_.find(delimiter_);
            if (found == std::string::npos) {
                // Keep only what could still start a delimiter.
                if (pending_.size() > delimiter_.size()) {
                    pending_.erase(0, pending_.size() - delimiter_.size());
                }
                return false;
            }
            pending_.erase(0, found + delimiter_.size());
            state_ = State::AfterBoundary;
            return true;
        }
        case State::AfterBoundary: {
            if (pending_.size() < 2) return false;
            // Two dashes straight after a boundary mark the closing one. Whatever is buffered
            // behind them is epilogue and is dropped.
            if (pending_.compare(0, 2, "--") == 0) {
                state_ = State::Done;
                pending_.clear();
                return false;
            }
            // Transport padding may follow a boundary before its line break.
            const size_t end = pending_.find_first_not_of(" \t");
            if (end == std::string::npos) return false;
            // CR and LF may arrive in separate calls, so both must be buffered before they are
            // compared. After one byte of padding that takes three bytes in all.
            if (pending_.size() < end + 2) return false;
            if (pending_.compare(end, 2, "\r\n") != 0) {
                state_ = State::Failed;
                return false;
            }
            pending_.erase(0, end + 2);
            state_ = State::Headers;
            return true;
        }
        case State::Headers: {
            // A block without headers consists of its blank line alone, so there is no double line
            // break to look for. readHeaders then gets an empty block and refuses it for want of a
            // Content-Disposition.
            const size_t end = pending_.starts_with("\r\n") ? 0 : pending_.find("\r\n\r\n");
            if (end == std::string::npos) {
                // The limit applies while the end of the block is still missing, and keeps the
                // buffer from growing without end.
                if (pending_.size() > kMaxHeaderBlock) state_ = State::Failed;
                return false;
            }
            const bool empty = end == 0;
            const std::string block = pending_.substr(0, end);
            pending_.erase(0, empty ? 2 : end + 4);
            if (!readHeaders(block)) {
                state_ = State::Failed;
                return false;
            }
            state_ = State::Body;
            return true;
        }
        case State::Body: {
            const size_t found = pending_.find(delimiter_);
            // Without a full delimiter in the buffer, its last bytes may be the start of one and
            // are held back, one fewer than the delimiter's length. With a delimiter of 5 bytes
            // and 12 buffered, 8 are passed on and 4 kept.
            const size_t safe = found != std::string::npos
                                    ? found
                                    : (pending_.size() >= delimiter_.size()
                                           ? pending_.size() - delimiter_.size() + 1
                                           : 0);
            // The view points into pending_, which is erased below, so partData must copy what it
            // wants to keep. An empty part gets no partData call at all, since its delimiter is
            // found at 0.
            if (safe > 0 && !callbacks_.partData(std::string_view(pending_).substr(0, safe))) {
                state_ = State::Failed;
                return false;
            }
            if (found == std::string::npos) {
                pending_.erase(0, safe);
                return false;
            }
            pending_.erase(0, found + delimiter_.size());
            state_ = State::AfterBoundary;
            return true;
        }
        case State::Done:
        case State::Failed:
            return false;
    }
    return false;
}

// Only Content-Disposition is evaluated; other headers need a colon and are then skipped. If it is
// repeated, the last one counts, and partStarted is called once, after the whole block has been
// read.
bool MultipartReader::readHeaders(std::string_view block) {
    std::string fieldName;
    std::string fileName;
    bool disposition = false;
    while (!block.empty()) {
        const size_t end = block.find("\r\n");
        const std::string_view line = block.substr(0, end);
        block = end == std::string_view::npos ? std::string_view() : block.substr(end + 2);
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) return false;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (!equalsIgnoringAsciiCase(name, "Content-Disposition")) continue;
        const size_t semicolon = value.find(';');
        if (!equalsIgnoringAsciiCase(trimmed(value.substr(0, semicolon)), "form-data"))
            return false;
        const auto nameParameter = parameter(value, "name");
        if (!nameParameter) return false;
        fieldName = *nameParameter;
        // A missing filename and an empty one look the same to partStarted.
        fileName = parameter(value, "filename").value_or("");
        disposition = true;
    }
    return disposition && callbacks_.partStarted(fieldName, fileName);
}

}  // namespace delivery

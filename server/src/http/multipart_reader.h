#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace delivery {

// Reads a multipart/form-data body as it streams in, holding no more than one header block and
// one boundary's length of it at a time. Each part is announced with its field name and file
// name (empty for a plain field), then its bytes follow in pieces.
class MultipartReader {
public:
    struct Callbacks {
        // Each returns false to stop reading.
        std::function<bool(std::string_view fieldName, std::string_view fileName)> partStarted;
        std::function<bool(std::string_view bytes)> partData;
    };

    MultipartReader(std::string_view boundary, Callbacks callbacks);

    // False when the body is malformed or a callback stopped; nothing more is read then.
    bool feed(std::string_view bytes);
    // Whether the closing boundary was seen.
    bool finished() const { return state_ == State::Done; }

private:
    enum class State { Preamble, AfterBoundary, Headers, Body, Done, Failed };

    bool step();
    bool readHeaders(std::string_view block);

    std::string delimiter_;  // CRLF "--" boundary
    Callbacks callbacks_;
    State state_ = State::Preamble;
    std::string pending_;
};

// The boundary parameter of a multipart/form-data Content-Type, or "" when the type is another
// or the boundary is missing or invalid.
std::string formBoundaryOf(std::string_view contentType);

}  // namespace delivery

#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <string_view>

namespace fuzzing {

// An httplib server that takes one request from memory and gives back the reply bytes. The
// request goes through everything a request on a socket goes through (request line and header
// parsing, body and multipart reading, routing, the handlers and the logger) without the
// sockets and threads, so a fuzzer can drive millions of them.
class InMemoryServer : public httplib::Server {
public:
    InMemoryServer();
    ~InMemoryServer() override;

    std::string serve(std::string_view request);

private:
    int placeholderSocket_;
};

struct ParsedReply {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Splits raw reply bytes; a reply that is not well-formed HTTP/1.1 stops the fuzzer.
ParsedReply parseReply(const std::string& bytes);

}  // namespace fuzzing

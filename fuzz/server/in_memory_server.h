#pragma once

#include <map>
#include <string>
#include <string_view>

#include "http/access_log.h"
#include "http/router.h"

namespace fuzzing {

// Serves one request from memory through a router and gives back the reply bytes. The request
// goes through what a request on a socket goes through after the listener has read it (the
// route's body limit, the body in pieces, the handlers, the reply and the access log) without
// sockets or threads of its own, so a fuzzer can drive millions of them. The request bytes are
// read by a small parser of its own; malformed ones get 400 as on a socket.
class InMemoryServer {
public:
    InMemoryServer(const delivery::Router& router, delivery::AccessLog& log, std::string name);

    std::string serve(std::string_view request);

private:
    const delivery::Router& router_;
    delivery::AccessLog& log_;
    std::string name_;
};

struct ParsedReply {
    int status = 0;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
};

// Splits raw reply bytes; a reply that is not well-formed HTTP/1.1 stops the fuzzer.
ParsedReply parseReply(const std::string& bytes);

}  // namespace fuzzing

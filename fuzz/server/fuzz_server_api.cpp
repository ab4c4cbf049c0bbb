// What a client can send to the API server: the JSON bodies of /login, /registro, /municipios
// and /buscador, the JSON in the "provincia" and "foto" header values, multipart upload bodies,
// and whole raw requests. Whatever arrives, the handlers must answer (never throw), every body
// they send must be a well-formed JSON envelope, the access log must get at most one line, and
// nothing may appear in or vanish from the data folder but what an upload or a deletion allows.
//
// Input layout: one byte choosing the request, then the part of the request that varies.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "server_fixture.h"

using fuzzing::ServerFixture;

namespace {

enum Kind : std::uint8_t { Login, Register, Towns, Search, Province, Photo, Upload, Raw, Count };

[[noreturn]] void fail(const std::string& what, const fuzzing::ParsedReply& reply) {
    std::fprintf(stderr, "%s\nstatus %d, body: %s\n", what.c_str(), reply.status,
                 reply.body.c_str());
    std::abort();
}

std::string post(const char* path, std::string_view body, const std::string& token = {}) {
    std::string request = std::string("POST ") + path + " HTTP/1.1\r\nHost: fuzz\r\n";
    if (!token.empty()) request += "Authorization: " + token + "\r\n";
    request += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n";
    request += body;
    return request;
}

std::string getWithHeader(const char* path, const char* header, std::string_view value,
                          const std::string& token = {}) {
    std::string request = std::string("GET ") + path + " HTTP/1.1\r\nHost: fuzz\r\n";
    if (!token.empty()) request += "Authorization: " + token + "\r\n";
    request += std::string(header) + ": ";
    request += value;
    request += "\r\n\r\n";
    return request;
}

// The boundary is the first line of the input, the body everything after it.
std::string upload(std::string_view input) {
    const size_t cut = input.find('\n');
    const std::string_view boundary = input.substr(0, cut);
    const std::string_view body = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    std::string request = "POST /upload HTTP/1.1\r\nHost: fuzz\r\n";
    request += "Content-Type: multipart/form-data; boundary=";
    request += boundary;
    request += "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    request += body;
    return request;
}

std::string requestFor(Kind kind, std::string_view input, const std::string& token) {
    switch (kind) {
        case Login:
            return post("/login", input);
        case Register:
            return post("/registro", input);
        case Towns:
            return post("/municipios", input);
        case Search:
            return post("/buscador", input, token);
        case Province:
            return getWithHeader("/provincias", "provincia", input, token);
        case Photo:
            return getWithHeader("/getimages", "foto", input);
        case Upload:
            return upload(input);
        default:
            return std::string(input);
    }
}

void checkEnvelope(const fuzzing::ParsedReply& reply, bool headRequest) {
    // No input may make a handler fail: a 500 is a bug.
    if (reply.status >= 500) fail("an internal error", reply);
    if (reply.body.empty()) {
        // Every reply carries an envelope but the reply to HEAD.
        if (!headRequest) fail("a reply without a body", reply);
        return;
    }
    const auto type = reply.headers.find("content-type");
    if (type == reply.headers.end() || type->second != "application/json; charset=utf-8") {
        fail("a body that is not JSON", reply);
    }
    const auto json = nlohmann::json::parse(reply.body, nullptr, /*allow_exceptions=*/false);
    if (!json.is_object() || !json.contains("status")) fail("not an envelope", reply);
    const bool success = json["status"] == "success";
    if (!success && !(json["status"] == "error" && json.value("mensaje", json).is_string())) {
        fail("an envelope that is neither success nor error", reply);
    }
    if (success != (reply.status < 400)) fail("envelope and status disagree", reply);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto& fixture = ServerFixture::get();
    const auto kind = static_cast<Kind>(data[0] % Kind::Count);
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    const std::string request = requestFor(kind, input, fixture.token());
    const std::string bytes = fixture.api().serve(request);
    // A request cut before its request line gets no reply at all, as on a closed socket.
    if (!bytes.empty()) checkEnvelope(fuzzing::parseReply(bytes), request.starts_with("HEAD "));
    fixture.checkAccessLog();
    fixture.checkAndRestoreFiles();
    return 0;
}

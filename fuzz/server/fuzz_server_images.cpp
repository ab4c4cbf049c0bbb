// Image names on the image file server and in the deletion header: whatever name a client
// asks for, the server answers the bytes of one of the images in the folder or a 404, never
// anything beside the folder (a file one level up, reachable by ".." or through a link), and a
// deletion removes at most one image of the folder.
//
// Input layout: one byte choosing how the name travels, then the name. Even: the file server
// gets the name with every byte percent-encoded, so its path holds exactly these bytes; odd:
// the name is put in the request line as it is, for the file server's own decoding to read.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "images/image_names.h"
#include "server_fixture.h"

using fuzzing::ServerFixture;

namespace {

[[noreturn]] void fail(const std::string& what, std::string_view name) {
    std::fprintf(stderr, "%s; name:", what.c_str());
    for (const unsigned char c : name) std::fprintf(stderr, " %02x", c);
    std::fprintf(stderr, "\n");
    std::abort();
}

std::string percentEncoded(std::string_view name) {
    static const char* kHex = "0123456789ABCDEF";
    std::string encoded;
    for (const unsigned char c : name) {
        encoded += '%';
        encoded += kHex[c >> 4];
        encoded += kHex[c & 15];
    }
    return encoded;
}

const std::string* fixtureContent(std::string_view name) {
    for (const auto& [fixture, content] : ServerFixture::fixtureImages()) {
        if (fixture == name) return &content;
    }
    return nullptr;
}

void fetch(ServerFixture& fixture, std::string_view name, bool encode) {
    const std::string path = encode ? percentEncoded(name) : std::string(name);
    const std::string bytes =
        fixture.imageFiles().serve("GET /" + path + " HTTP/1.1\r\nHost: fuzz\r\n\r\n");
    fixture.checkAccessLog();
    if (bytes.empty()) return;
    const auto reply = fuzzing::parseReply(bytes);
    if (reply.body.find(ServerFixture::secretContent()) != std::string::npos) {
        fail("the file beside the image folder was served", name);
    }
    if (reply.status != 200) return;
    bool isFixture = false;
    for (const auto& image : ServerFixture::fixtureImages()) {
        isFixture = isFixture || reply.body == image.second;
    }
    if (!isFixture) fail("a 200 with a body that is none of the images", name);
    // With every byte encoded, the path is exactly the name: only the images' own names work.
    if (encode && (!fixtureContent(name) || *fixtureContent(name) != reply.body)) {
        fail("a name answered with the wrong image", name);
    }
}

void remove(ServerFixture& fixture, std::string_view name) {
    nlohmann::json foto = {{"name", std::string(name)}};
    const std::string header = foto.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // What the server reads: the header value exactly as sent, in which bytes that are not
    // UTF-8 went out as U+FFFD.
    const auto read = nlohmann::json::parse(header, nullptr, false);
    const bool named = read.is_object() && read.contains("name") && read["name"].is_string();
    const std::string bytes = fixture.api().serve(
        "GET /getimages HTTP/1.1\r\nHost: fuzz\r\nfoto: " + header + "\r\n\r\n");
    fixture.checkAccessLog();
    const auto reply = fuzzing::parseReply(bytes);
    if (reply.status == 200 && !named) fail("a deletion accepted a header with no name", name);
    if (reply.status == 200 && !delivery::isPlainImageName(read["name"].get<std::string>())) {
        fail("a deletion accepted a name that is not plain", read["name"].get<std::string>());
    }
    // Every way out of the folder is checked here: the file beside it must be untouched.
    fixture.checkAndRestoreFiles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    auto& fixture = ServerFixture::get();
    const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);
    fetch(fixture, name, data[0] % 2 == 0);
    remove(fixture, name);
    return 0;
}

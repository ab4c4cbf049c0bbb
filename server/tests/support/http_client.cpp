#include "support/http_client.h"

#include <csignal>

namespace {

// A server that closes a connection while a request is still being sent must fail that request,
// not kill the test with SIGPIPE.
const bool ignoreSigpipe = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.status = result->status;
    reply.contentType = result->get_header_value("Content-Type");
    reply.body = result->body;
    reply.json = nlohmann::ordered_json::parse(reply.body, nullptr, false);
    return reply;
}

httplib::Client clientFor(int port) {
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(false);
    client.set_connection_timeout(5);
    client.set_read_timeout(15);
    return client;
}

}  // namespace

Reply httpGet(int port, const std::string& path, const httplib::Headers& headers) {
    auto client = clientFor(port);
    return toReply(client.Get(path, headers));
}

Reply httpPost(int port, const std::string& path, const std::string& body,
               const httplib::Headers& headers, const std::string& contentType) {
    auto client = clientFor(port);
    return toReply(client.Post(path, headers, body, contentType));
}

Reply uploadImage(int port, const std::string& fileName, const std::string& content) {
    const std::string boundary =
        "test-boundary-0123456789abcdefghijklmnopqrstuvwxyz+_-.ABCDEFGHIJKLMN";
    std::string body = "--" + boundary + "\r\n";
    body += "content-type: application/octet-stream\r\n";
    body += "content-disposition: form-data; name=\"file\"; filename=\"" + fileName + "\"\r\n";
    body += "\r\n";
    body += content;
    body += "\r\n--" + boundary + "--\r\n";
    return httpPost(port, "/upload", body, {}, "multipart/form-data; boundary=" + boundary);
}

std::string registerAndLogIn(int port, const std::string& email, const std::string& password) {
    const nlohmann::ordered_json form = {{"email", email},
                                         {"password", password},
                                         {"nombre", "Ana"},
                                         {"apellido", "Pérez"},
                                         {"tel", "600111222"}};
    httpPost(port, "/registro", form.dump());
    const nlohmann::ordered_json login = {{"email", email}, {"password", password}};
    const Reply reply = httpPost(port, "/login", login.dump());
    if (!reply.isSuccess()) return {};
    return reply.json["user"][0].value("token", "");
}

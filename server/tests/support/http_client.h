#pragma once

#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

// Header fields of a test request, sent in name order.
using Headers = std::multimap<std::string, std::string>;

// A reply as the tests look at it.
struct Reply {
    int status = 0;  // 0: no reply at all
    std::string contentType;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::ordered_json json;  // discarded when the body is not JSON

    bool isSuccess() const { return json.is_object() && json.value("status", "") == "success"; }
    bool isError() const {
        return json.is_object() && json.value("status", "") == "error" &&
               json.contains("mensaje") && json["mensaje"].is_string();
    }
    std::string header(const std::string& lowerCaseName) const {
        const auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
};

// A plain blocking TCP connection to a loopback port, for requests the way a test wants to
// send them: byte for byte, slowly, or not at all. Every wait is bounded.
class TestConnection {
public:
    // `sourceAddress`: the local address to connect from ("" for any), e.g. 127.0.0.2.
    explicit TestConnection(int port, const std::string& sourceAddress = {});
    ~TestConnection();
    TestConnection(const TestConnection&) = delete;
    TestConnection& operator=(const TestConnection&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False when the bytes could not all be sent.
    bool send(const std::string& bytes);
    // Sends as the peer takes the bytes, watching for its answer meanwhile, and stops once one
    // begins to arrive or the connection ends: a client that hears an early refusal. True when
    // every byte went out. What arrived is kept for readReply().
    bool sendUntilAnswered(const std::string& bytes,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Reads one reply (an interim 100 Continue is skipped). status 0 when none came in time.
    // The default outlasts the server's 10 s deadline plus a password hash begun just before
    // it, on a loaded machine or in the sanitizer build: a reply that comes is waited for.
    Reply readReply(std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // True when the server has closed the connection (reads end) within `timeout`.
    bool closedByServer(std::chrono::milliseconds timeout);
    void close();

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    int fd_ = -1;
    std::string received_;
    bool ended_ = false;
};

// One request on a fresh connection, as the client makes them.
Reply httpGet(int port, const std::string& path, const Headers& headers = {});
Reply httpPost(int port, const std::string& path, const std::string& body,
               const Headers& headers = {},
               const std::string& contentType = "application/json; charset=utf-8");
Reply httpRequest(int port, const std::string& method, const std::string& path,
                  const Headers& headers, const std::string& body,
                  const std::string& sourceAddress = {});

// The client's upload: one part with "content-type" and "content-disposition" header lines,
// in that order and in lower case.
Reply uploadImage(int port, const std::string& fileName, const std::string& content,
                  const std::string& sourceAddress = {});

// The "/registro" body the client sends, for a test account named Ana Pérez.
std::string registrationForm(const std::string& email, const std::string& password);

// Registers an account and logs in; returns the session token ("" on failure).
std::string registerAndLogIn(int port, const std::string& email,
                             const std::string& password = "contraseña segura");

// Compares JSON values by their text, which also shows both in a failure message.
#define QCOMPARE_JSON(actual, expected)                                     \
    QCOMPARE(QString::fromStdString(nlohmann::ordered_json(actual).dump()), \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))

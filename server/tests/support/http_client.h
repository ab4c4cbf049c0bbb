#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <string>

// A reply as the tests look at it.
struct Reply {
    int status = 0;  // 0: no reply at all
    std::string contentType;
    std::string body;
    nlohmann::ordered_json json;  // discarded when the body is not JSON

    bool isSuccess() const { return json.is_object() && json.value("status", "") == "success"; }
    bool isError() const {
        return json.is_object() && json.value("status", "") == "error" &&
               json.contains("mensaje") && json["mensaje"].is_string();
    }
};

// One request on a fresh connection, as the client makes them.
Reply httpGet(int port, const std::string& path, const httplib::Headers& headers = {});
Reply httpPost(int port, const std::string& path, const std::string& body,
               const httplib::Headers& headers = {},
               const std::string& contentType = "application/json; charset=utf-8");

// The client's upload: one part with "content-type" and "content-disposition" header lines,
// in that order and in lower case.
Reply uploadImage(int port, const std::string& fileName, const std::string& content);

// Registers an account and logs in; returns the session token ("" on failure).
std::string registerAndLogIn(int port, const std::string& email,
                             const std::string& password = "contraseña segura");

// Compares JSON values by their text, which also shows both in a failure message.
#define QCOMPARE_JSON(actual, expected)                                     \
    QCOMPARE(QString::fromStdString(nlohmann::ordered_json(actual).dump()), \
             QString::fromStdString(nlohmann::ordered_json(expected).dump()))

#include "service_call.h"

#include "providers/errors/errors.h"
#include "providers/http/http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/json/json_access.h"

namespace delivery::service {
namespace {

const char* typeName(const Json& v) { return v.type_name(); }

}  // namespace

http::HttpRequest apiGet(const ServiceEnv& env, std::string_view path) {
    http::HttpRequest request;
    request.method = http::HttpRequest::Method::Get;
    request.url = env.apiBaseUrl + std::string(path);
    return request;
}

http::HttpRequest apiPost(const ServiceEnv& env, std::string_view path, const Json& body) {
    http::HttpRequest request;
    request.method = http::HttpRequest::Method::Post;
    request.url = env.apiBaseUrl + std::string(path);
    request.textBody = json::text(body);
    return request;
}

QCoro::Task<Json> fetchJson(const ServiceEnv& env, http::HttpRequest request) {
    const http::HttpResponse reply = co_await env.http->send(std::move(request));
    co_return http::decodeReplyJson(reply);
}

bool isAccepted(const Json& reply) {
    if (!reply.is_object()) {
        throw errors::TypeError(std::string("Reply is a JSON ") + typeName(reply) +
                                ", not an object");
    }
    const std::string* status = json::textAt(reply, "status");
    return status && *status == "success";
}

namespace {

// The list under `key`, once checked to hold only records.
const Json& checkedObjectList(const Json& reply, std::string_view key) {
    const Json* it = json::member(reply, key);
    if (!it) throw errors::TypeError("Reply has no \"" + std::string(key) + "\"");
    if (!it->is_array()) {
        throw errors::TypeError("\"" + std::string(key) + "\" is a " + typeName(*it) +
                                ", not a list");
    }
    for (const auto& item : *it) {
        if (!item.is_object()) {
            throw errors::TypeError("An element of \"" + std::string(key) + "\" is a " +
                                    typeName(item) + ", not an object");
        }
    }
    return *it;
}

}  // namespace

Json objectListPayload(const Json& reply, std::string_view key) {
    return checkedObjectList(reply, key);
}

Json objectListPayload(Json&& reply, std::string_view key) {
    checkedObjectList(reply, key);
    return std::move(*reply.find(std::string(key)));
}

std::vector<std::string> textListPayload(const Json& reply, std::string_view key) {
    const Json* it = json::member(reply, key);
    if (!it) throw errors::TypeError("Reply has no \"" + std::string(key) + "\"");
    if (!it->is_array()) {
        throw errors::TypeError("\"" + std::string(key) + "\" is a " + typeName(*it) +
                                ", not a list");
    }
    std::vector<std::string> texts;
    texts.reserve(it->size());
    for (const auto& item : *it) {
        if (!item.is_string()) {
            throw errors::TypeError("An element of \"" + std::string(key) + "\" is a " +
                                    typeName(item) + ", not a text");
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

session::TokenStore& requireStore(const ServiceEnv& env) {
    if (!env.tokenStore) throw errors::StoreError("The secure store is not available");
    return *env.tokenStore;
}

}  // namespace delivery::service

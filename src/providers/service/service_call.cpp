/*
 * Builds API requests, sends them and checks the shape of the replies. A caller usually goes from
 * apiGet or apiPost through fetchJson or fetchDocument to isAccepted, then to a payload function.
 * A refusal is a plain false, while a reply of the wrong shape throws errors::TypeError. The
 * payload functions do not look at "status", so isAccepted has to be asked first. The object-list
 * overloads share one check, written against json::Ref, for both built trees and documents.
 */
#include "service_call.h"

#include "providers/errors/errors.h"
#include "providers/http/http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/json/json_access.h"

namespace delivery::service {
namespace {

// type_name() is a member, so an empty value of that kind is built just to ask it; the returned
// pointer is to a literal and outlives the temporary.
const char* typeName(Json::value_t type) { return Json(type).type_name(); }

}  // namespace

http::HttpRequest apiGet(const ServiceEnv& env, std::string_view path) {
    http::HttpRequest request;
    request.method = http::HttpRequest::Method::Get;
    // Plain concatenation: the base URL ends without a slash, so the path has to begin with one.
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

// The request is taken by value, so the coroutine owns it; env is only a reference and must live
// until send has been called.
QCoro::Task<Json> fetchJson(const ServiceEnv& env, http::HttpRequest request) {
    const http::HttpResponse reply = co_await env.http->send(std::move(request));
    co_return http::decodeReplyJson(reply);
}

QCoro::Task<json::Document> fetchDocument(const ServiceEnv& env, http::HttpRequest request) {
    const http::HttpResponse reply = co_await env.http->send(std::move(request));
    co_return http::decodeReplyDocument(reply);
}

bool isAccepted(const Json& reply) { return isAccepted(json::Ref(&reply)); }

bool isAccepted(json::Ref reply) {
    if (!reply.isObject()) {
        throw errors::TypeError(std::string("Reply is a JSON ") + typeName(reply.type()) +
                                ", not an object");
    }
    // A missing "status" gives a Ref with no value, whose text() is empty, so it counts as a
    // refusal, as do 1 and "Success". The comparison is exact.
    const std::optional<std::string_view> status = reply.member("status").text();
    return status && *status == "success";
}

namespace {

// The list under `key`, once checked to hold only records.
json::Ref checkedObjectList(json::Ref reply, std::string_view key) {
    const json::Ref it = reply.member(key);
    // Tests presence, not content: a member holding null gets past here and fails below as "is a
    // null, not a list".
    if (!it) throw errors::TypeError("Reply has no \"" + std::string(key) + "\"");
    if (!it.isArray()) {
        throw errors::TypeError("\"" + std::string(key) + "\" is a " + typeName(it.type()) +
                                ", not a list");
    }
    // One element of another kind rejects the whole list; an empty list passes.
    for (const json::Ref item : it.elements()) {
        if (!item.isObject()) {
            throw errors::TypeError("An element of \"" + std::string(key) + "\" is a " +
                                    typeName(item.type()) + ", not an object");
        }
    }
    return it;
}

}  // namespace

Json objectListPayload(const Json& reply, std::string_view key) {
    return checkedObjectList(json::Ref(&reply), key).toJson();
}

Json objectListPayload(Json&& reply, std::string_view key) {
    // Must come before the move: it proves that the key exists, which the unchecked dereference of
    // find() relies on. The returned Ref is not needed.
    checkedObjectList(json::Ref(&reply), key);
    return std::move(*reply.find(std::string(key)));
}

json::Document objectListPayload(const json::Document& reply, std::string_view key) {
    // at() requires a value of the same document, which holds because the Ref comes from
    // reply.root().
    return reply.at(checkedObjectList(reply.root(), key));
}

std::vector<std::string> textListPayload(const Json& reply, std::string_view key) {
    const Json* it = json::member(reply, key);
    if (!it) throw errors::TypeError("Reply has no \"" + std::string(key) + "\"");
    if (!it->is_array()) {
        throw errors::TypeError("\"" + std::string(key) + "\" is a " + typeName(it->type()) +
                                ", not a list");
    }
    std::vector<std::string> texts;
    texts.reserve(it->size());
    for (const auto& item : *it) {
        // Nothing partial is returned: ["a", 3] throws at the 3 and the collected "a" is dropped.
        if (!item.is_string()) {
            throw errors::TypeError("An element of \"" + std::string(key) + "\" is a " +
                                    typeName(item.type()) + ", not a text");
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

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "providers/http/http_types.h"
#include "providers/json/json.h"
#include "providers/json/json_document.h"
#include "service_env.h"

namespace delivery::session {
class TokenStore;
}

namespace delivery::service {

// Request builders for the API server: base URL plus path, never a query string.
http::HttpRequest apiGet(const ServiceEnv& env, std::string_view path);
http::HttpRequest apiPost(const ServiceEnv& env, std::string_view path, const Json& body);

// Sends through the environment's HTTP client and decodes the whole reply as JSON by its
// charset. The HTTP status plays no part.
QCoro::Task<Json> fetchJson(const ServiceEnv& env, http::HttpRequest request);
// The same, with the reply kept as the fast reader reads it: for long replies.
QCoro::Task<json::Document> fetchDocument(const ServiceEnv& env, http::HttpRequest request);

// The envelope rule: the reply must be a JSON object (TypeError otherwise); the call was
// accepted exactly when its "status" is the string "success".
bool isAccepted(const Json& reply);
bool isAccepted(json::Ref reply);

// A list payload: the value under `key` must be an array of objects; yields a copy, or, from
// a reply that is no longer needed, the list itself.
Json objectListPayload(const Json& reply, std::string_view key);
Json objectListPayload(Json&& reply, std::string_view key);
// The same, rooted at the list and sharing the reply.
json::Document objectListPayload(const json::Document& reply, std::string_view key);

// A list of texts under `key`; every element must be a text.
std::vector<std::string> textListPayload(const Json& reply, std::string_view key);

// The token store, or StoreError when it failed to register at start-up.
session::TokenStore& requireStore(const ServiceEnv& env);

}  // namespace delivery::service

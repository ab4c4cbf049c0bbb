/*
 * Posts a form as JSON and reduces the reply to one record. Login and registration differ only in
 * path and success marker; submitForm() does the rest: it sends, traces the status, decodes, and
 * then yields either the bare message of a refusal or the first user record with the message set
 * in it.
 */
#include "user_provider.h"

#include "providers/errors/errors.h"
#include "providers/http/http_client.h"
#include "providers/http/reply_decoding.h"
#include "providers/json/json_access.h"
#include "providers/service/service_call.h"
#include "providers/trace/trace.h"

namespace delivery {
namespace {

Json refusedRecord(const Json& reply) { return Json{{"mensaje", json::valueAt(reply, "mensaje")}}; }

// The first user record of an accepted reply, carrying the reply's message under "mensaje"
// (in place when the record already has one, else last).
Json acceptedRecord(const Json& reply) {
    const Json users = service::objectListPayload(reply, "user");
    const Json* mensaje = json::member(reply, "mensaje");
    if (!mensaje) throw errors::TypeError("An accepted reply has no \"mensaje\"");
    if (!mensaje->is_string()) {
        throw errors::TypeError(std::string("\"mensaje\" of an accepted reply is of type ") +
                                mensaje->type_name() + ", not a text");
    }
    // Has to come before front(), which needs at least one element.
    if (users.empty()) throw errors::RangeError("\"user\" of an accepted reply is an empty list");
    Json record = users.front();
    record["mensaje"] = *mensaje;
    return record;
}

}  // namespace

QCoro::Task<Json> UserProvider::loginMap(Json form) {
    return submitForm("/login", "userprovider34", std::move(form));
}

QCoro::Task<Json> UserProvider::registroMap(Json form) {
    return submitForm("/registro", "userprovider33", std::move(form));
}

// The form is taken by value and not moved into the request, because it is traced after the wait.
// successMarker is also read after the wait, so it must view text that outlives the task; both
// callers pass literals.
QCoro::Task<Json> UserProvider::submitForm(std::string_view path, std::string_view successMarker,
                                           Json form) {
    http::HttpRequest request = service::apiPost(env_, path, form);
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Authorization", authorization);
    const http::HttpResponse response = co_await env_.http->send(std::move(request));
    // Written before decoding, so that every reply that arrives leaves its status behind.
    trace::line("Status code: " + std::to_string(response.status));
    const Json reply = http::decodeReplyJson(response);
    if (!service::isAccepted(reply)) co_return refusedRecord(reply);

    Json record = acceptedRecord(reply);
    trace::line(successMarker);
    // trace::line() writes text unchanged, unlike trace::value(), so the secrets are taken out
    // here.
    trace::line(json::text(json::withoutSecrets(form)));
    trace::value(record);
    co_return record;
}

}  // namespace delivery

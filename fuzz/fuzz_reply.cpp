// Everything a server can send, from the reply's content type and body bytes on: charset
// decoding, the JSON parse, the envelope and the payload rules of every service. Whatever the
// input, the only acceptable outcomes are a value or one of the application's own errors.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "fast_reader_check.h"
#include "providers/errors/errors.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"

using namespace delivery;

namespace {

// What a call yields, or the text of the application error it raises.
template <typename Call>
std::pair<std::optional<Json>, std::string> outcome(Call call) {
    try {
        return {call(), {}};
    } catch (const errors::AppError& e) {
        return {std::nullopt, e.what()};
    }
}

// The catalogue's reply kept as a document must read as the built reply does: the same
// value, the same envelope and payload verdicts, the same error texts.
void checkDocument(const http::HttpResponse& reply) {
    const auto built = outcome([&] { return http::decodeReplyJson(reply); });
    std::optional<json::Document> document;
    const auto kept = outcome([&] {
        document = http::decodeReplyDocument(reply);
        return document->toJson();
    });
    if (built.second != kept.second) std::abort();
    if (!built.first) return;
    if (!fuzzing::identical(*built.first, *kept.first)) std::abort();
    const auto accepted = outcome([&] { return Json(service::isAccepted(*built.first)); });
    const auto read = outcome([&] { return Json(service::isAccepted(document->root())); });
    if (accepted.second != read.second || accepted.first != read.first) std::abort();
    const auto list = outcome([&] { return service::objectListPayload(*built.first, "states"); });
    const auto listed =
        outcome([&] { return service::objectListPayload(*document, "states").toJson(); });
    if (list.second != listed.second) std::abort();
    if (list.first && !fuzzing::identical(*list.first, *listed.first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: content-type line, a line break, then the body.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\n');
    http::HttpResponse reply;
    reply.status = 200;
    if (cut != std::string::npos) {
        if (cut > 0) reply.headers.add("Content-Type", input.substr(0, cut));
        reply.body = input.substr(cut + 1);
    } else {
        reply.body = input;
    }
    fuzzing::checkFastReader(reply.body);
    checkDocument(reply);
    try {
        const Json json = http::decodeReplyJson(reply);
        if (!service::isAccepted(json)) return 0;
        for (const char* key :
             {"user", "states", "provincias", "municipios", "provincia", "resultado"}) {
            try {
                const Json list = service::objectListPayload(json, key);
                (void)json::textForm(json::withoutSecrets(list));
                (void)json::text(list);
            } catch (const errors::AppError&) {
            }
        }
        try {
            (void)service::textListPayload(json, "images");
        } catch (const errors::AppError&) {
        }
    } catch (const errors::AppError&) {
    }
    return 0;
}

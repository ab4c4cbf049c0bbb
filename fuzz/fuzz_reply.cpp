// Everything a server can send, from the reply's content type and body bytes on: charset
// decoding, the JSON parse, the envelope and the payload rules of every service. Whatever the
// input, the only acceptable outcomes are a value or one of the application's own errors.

#include <cstdint>
#include <string>

#include "fast_reader_check.h"
#include "providers/errors/errors.h"
#include "providers/http/reply_decoding.h"
#include "providers/service/service_call.h"

using namespace delivery;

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

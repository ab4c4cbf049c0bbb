// Everything a server can send, from the reply's content type and body bytes on: charset
// decoding, the JSON parse, the envelope and the payload rules of every service. Whatever the
// input, the only acceptable outcomes are a value or one of the application's own errors.

#include <cstdint>
#include <string>

#include "providers/errors.h"
#include "providers/reply_decoding.h"
#include "providers/service_call.h"

using namespace delivery;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: content-type line, a line break, then the body.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\n');
    HttpResponse reply;
    reply.status = 200;
    if (cut != std::string::npos) {
        if (cut > 0) reply.headers.add("Content-Type", input.substr(0, cut));
        reply.body = input.substr(cut + 1);
    } else {
        reply.body = input;
    }
    try {
        const Json json = decodeReplyJson(reply);
        if (!isAccepted(json)) return 0;
        for (const char* key :
             {"user", "states", "provincias", "municipios", "provincia", "resultado"}) {
            try {
                const Json list = objectListPayload(json, key);
                (void)textForm(withoutSecrets(list));
                (void)jsonText(list);
            } catch (const AppError&) {
            }
        }
        try {
            (void)textListPayload(json, "images");
        } catch (const AppError&) {
        }
    } catch (const AppError&) {
    }
    return 0;
}

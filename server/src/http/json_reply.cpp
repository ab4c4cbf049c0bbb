/*
 * Builds the JSON envelopes that replies carry and reads JSON objects out of request text.
 * replySuccess and replyError fill a Response in place, errorReply returns a new one, and each
 * body is serialised by toJsonText, so one policy covers invalid UTF-8. In the other direction
 * parseJsonObject checks the nesting, parses and accepts only an object, from which textField then
 * picks single texts; both report failure as nullopt.
 */
#include "http/json_reply.h"

namespace delivery {

namespace {

std::string messageForStatus(int status) {
    switch (status) {
        case 400:
            return "Petición no válida";
        case 404:
            return "Recurso no encontrado";
        case 405:
            return "Método no permitido";
        case 413:
            return "Petición demasiado grande";
        case 414:
            return "Dirección demasiado larga";
        case 416:
            return "Rango no válido";
        case 431:
            return "Cabeceras demasiado grandes";
        case 503:
            return "Servidor ocupado; vuelva a intentarlo en unos segundos";
        default:
            // A status without a case of its own falls back on its range: 502 gives the server
            // error text, 409 the refused one.
            return status >= 500 ? "Error interno del servidor" : "Petición rechazada";
    }
}

// Counts brackets outside strings; the parser itself would recurse once per level.
bool nestsWithin(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Steps over the escaped character, so the quote in \" does not end the string and
                // a bracket after it stays uncounted.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 32, the 32nd open level passes and the 33rd is refused.
            if (++depth > maxDepth) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

}  // namespace

std::string toJsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string successText(const char* payloadKey, Json payload,
                        std::optional<std::string_view> mensaje) {
    Json body = Json::object();
    body["status"] = "success";
    if (mensaje) body["mensaje"] = *mensaje;
    // Json keeps insertion order, so the payload is written last. A payloadKey of "status" or
    // "mensaje" would replace the entry set above.
    body[payloadKey] = std::move(payload);
    return toJsonText(body);
}

void replySuccess(Response& res, int httpStatus, const char* payloadKey, Json payload,
                  std::optional<std::string_view> mensaje) {
    res.status = httpStatus;
    res.setText(successText(payloadKey, std::move(payload), mensaje), kJsonContentType);
}

void replyError(Response& res, int httpStatus, std::string_view mensaje) {
    Json body = Json::object();
    body["status"] = "error";
    body["mensaje"] = mensaje;
    res.status = httpStatus;
    res.setText(toJsonText(body), kJsonContentType);
}

Response errorReply(int httpStatus, std::string_view mensaje) {
    Response response;
    replyError(response, httpStatus, mensaje);
    return response;
}

Response errorReply(int httpStatus) { return errorReply(httpStatus, messageForStatus(httpStatus)); }

std::optional<Json> parseJsonObject(std::string_view text) {
    if (!nestsWithin(text, kMaxJsonNesting)) return std::nullopt;
    // No exceptions: parse errors and invalid UTF-8 come back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    // A discarded value is not an object either, so this one test covers failed parses as well as
    // valid JSON such as [1].
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<std::string> textField(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace delivery

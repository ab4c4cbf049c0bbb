#include "http/json_reply.h"

namespace delivery {

std::string toJsonText(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void replySuccess(httplib::Response& res, int httpStatus, const char* payloadKey, Json payload,
                  std::optional<std::string_view> mensaje) {
    Json body = Json::object();
    body["status"] = "success";
    if (mensaje) body["mensaje"] = *mensaje;
    body[payloadKey] = std::move(payload);
    res.status = httpStatus;
    res.set_content(toJsonText(body), kJsonContentType);
}

void replyError(httplib::Response& res, int httpStatus, std::string_view mensaje) {
    Json body = Json::object();
    body["status"] = "error";
    body["mensaje"] = mensaje;
    res.status = httpStatus;
    res.set_content(toJsonText(body), kJsonContentType);
}

std::optional<Json> parseJsonObject(std::string_view text) {
    // No exceptions: parse errors and invalid UTF-8 come back as a discarded value.
    Json value = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

std::optional<std::string> textField(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace delivery

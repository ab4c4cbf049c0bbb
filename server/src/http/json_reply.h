#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace delivery {

using Json = nlohmann::ordered_json;

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";

// Serialises without ever throwing: text that is not valid UTF-8 is written with U+FFFD.
std::string toJsonText(const Json& value);

// {"status": "success", <payloadKey>: payload}, optionally with "mensaje" before the payload.
void replySuccess(httplib::Response& res, int httpStatus, const char* payloadKey, Json payload,
                  std::optional<std::string_view> mensaje = std::nullopt);

// {"status": "error", "mensaje": mensaje}
void replyError(httplib::Response& res, int httpStatus, std::string_view mensaje);

// The JSON object in `text`, or nullopt when `text` is not exactly one JSON object.
std::optional<Json> parseJsonObject(std::string_view text);

// The text under `key`, or nullopt when it is missing or not a text.
std::optional<std::string> textField(const Json& object, const char* key);

}  // namespace delivery

#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_message.h"

namespace delivery {

using Json = nlohmann::ordered_json;

inline constexpr const char* kJsonContentType = "application/json; charset=utf-8";
// Deeper request JSON is refused before it is parsed.
inline constexpr int kMaxJsonNesting = 32;

// Serialises without ever throwing: text that is not valid UTF-8 is written with U+FFFD.
std::string toJsonText(const Json& value);

// {"status": "success", <payloadKey>: payload}, optionally with "mensaje" before the payload.
std::string successText(const char* payloadKey, Json payload,
                        std::optional<std::string_view> mensaje = std::nullopt);
void replySuccess(Response& res, int httpStatus, const char* payloadKey, Json payload,
                  std::optional<std::string_view> mensaje = std::nullopt);

// {"status": "error", "mensaje": mensaje}
void replyError(Response& res, int httpStatus, std::string_view mensaje);
Response errorReply(int httpStatus, std::string_view mensaje);
// The same with the usual message for that status.
Response errorReply(int httpStatus);

// The JSON object in `text`, or nullopt when `text` is not exactly one JSON object or nests
// arrays and objects deeper than kMaxJsonNesting.
std::optional<Json> parseJsonObject(std::string_view text);

// The text under `key`, or nullopt when it is missing or not a text.
std::optional<std::string> textField(const Json& object, const char* key);

}  // namespace delivery

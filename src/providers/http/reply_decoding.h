#pragma once

#include <string>
#include <string_view>

#include "http_types.h"
#include "providers/json/json.h"
#include "providers/json/json_document.h"

namespace delivery::http {

// Turns a reply body into UTF-8 text by the charset of its "content-type": strict UTF-8,
// ISO-8859-1 (one character per byte) or strict US-ASCII; ISO-8859-1 when there is no
// content type, no charset or an unknown one. Throws FormatError for bytes the charset does
// not allow and for a content type that is not a valid media type.
std::string decodeReplyText(const HttpResponse& reply);

// decodeReplyText, then a strict JSON parse.
Json decodeReplyJson(const HttpResponse& reply);
// The same value with the same verdicts, kept as the fast reader reads it (no value built):
// for long replies read once.
json::Document decodeReplyDocument(const HttpResponse& reply);

enum class Charset { Utf8, Latin1, Ascii };
Charset charsetFor(std::string_view charsetName);

// Throws FormatError unless the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points above U+10FFFF).
void checkUtf8(std::string_view bytes);

}  // namespace delivery::http

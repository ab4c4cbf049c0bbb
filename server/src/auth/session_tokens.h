#pragma once

#include <string>
#include <string_view>

namespace delivery {

// A fresh session token: 32 random bytes from libsodium, written as 64 lower-case hex digits so
// that it travels unchanged in a header value.
std::string newSessionToken();

// What the store keeps in place of the token: its SHA-256 digest, 32 raw bytes. The token has
// 256 random bits, so a fast digest is enough; a leaked table yields no usable token.
std::string sessionTokenDigest(std::string_view token);

}  // namespace delivery

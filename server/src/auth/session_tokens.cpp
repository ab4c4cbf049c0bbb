/*
 * Makes random session tokens and the digests under which they are looked up, both through
 * libsodium.
 */
#include "auth/session_tokens.h"

#include <sodium.h>

#include <array>

namespace delivery {

std::string newSessionToken() {
    std::array<unsigned char, 32> random{};
    randombytes_buf(random.data(), random.size());
    // One char more than the digits, for the NUL that sodium_bin2hex() writes.
    std::array<char, random.size() * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), random.data(), random.size());
    sodium_memzero(random.data(), random.size());
    return std::string(hex.data(), random.size() * 2);
}

std::string sessionTokenDigest(std::string_view token) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()),
                       token.size());
    // The length is passed because a raw digest may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace delivery

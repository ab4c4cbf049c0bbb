// The password hasher of the fuzz targets. The server's own spends 64 MiB and a tenth of a
// second of Argon2id on every login and registration, which would cut a fuzzer to ten inputs a
// second. These definitions take the place of password_hasher.cpp at link time (the library's
// object is then never pulled in): the same class, the same libsodium calls, the smallest cost
// libsodium allows. Verification reads its cost from the stored hash, so it is quick too.

#include <sodium.h>

#include <stdexcept>

#include "auth/password_hasher.h"

namespace delivery {

PasswordHasher::PasswordHasher() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    decoyHash_ = hash("decoy password that no account uses");
}

std::string PasswordHasher::hash(std::string_view password) {
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(encoded, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    return encoded;
}

bool PasswordHasher::verify(std::string_view storedHash, std::string_view password) {
    const std::string terminated(storedHash);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

void PasswordHasher::verifyAgainstDecoy(std::string_view password) { verify(decoyHash_, password); }

}  // namespace delivery

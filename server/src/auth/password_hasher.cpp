/*
 * Hashes and checks passwords through libsodium, with a semaphore limiting how many computations
 * run at once. The constructor starts the library before it makes the decoy hash, since hash()
 * depends on it.
 */
#include "auth/password_hasher.h"

#include <sodium.h>

#include <stdexcept>

namespace delivery {

namespace {

class SlotGuard {
public:
    // Blocks until a slot is free; the destructor gives it back even when hash() throws.
    explicit SlotGuard(std::counting_semaphore<>& slots) : slots_(slots) { slots_.acquire(); }
    ~SlotGuard() { slots_.release(); }

private:
    std::counting_semaphore<>& slots_;
};

}  // namespace

PasswordHasher::PasswordHasher() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
    decoyHash_ = hash("decoy password that no account uses");
}

std::string PasswordHasher::hash(std::string_view password) {
    SlotGuard slot(slots_);
    char encoded[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(encoded, password.data(), password.size(),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        throw std::runtime_error("out of memory while hashing a password");
    }
    // The encoded text is NUL-terminated and carries its own salt and limits, so verify() needs
    // nothing else stored.
    return encoded;
}

bool PasswordHasher::verify(std::string_view storedHash, std::string_view password) {
    const std::string terminated(storedHash);  // libsodium reads a C string
    SlotGuard slot(slots_);
    return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0;
}

// The result is dropped; only the time spent matters.
void PasswordHasher::verifyAgainstDecoy(std::string_view password) { verify(decoyHash_, password); }

}  // namespace delivery

#pragma once

#include <semaphore>
#include <string>
#include <string_view>

namespace delivery {

// Argon2id password hashes (libsodium's crypto_pwhash_str, interactive limits). Each hash needs
// 64 MiB and about 0.1 s of one core, so only a few run at once; the rest queue.
class PasswordHasher {
public:
    PasswordHasher();

    std::string hash(std::string_view password);
    bool verify(std::string_view storedHash, std::string_view password);
    // Spends the time of a verification without a real hash, so that an unknown e-mail takes
    // as long to refuse as a wrong password.
    void verifyAgainstDecoy(std::string_view password);

private:
    std::counting_semaphore<> slots_{2};
    std::string decoyHash_;
};

}  // namespace delivery

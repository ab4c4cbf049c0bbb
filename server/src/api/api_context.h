#pragma once

#include <chrono>
#include <cstdint>

#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "auth/registration_limiter.h"
#include "images/image_store.h"
#include "storage/store.h"
#include "util/work_pool.h"

namespace delivery {

struct ApiSettings {
    std::chrono::seconds tokenLifetime{24 * 60 * 60};
    std::uint64_t maxImageBytes = 10 * 1024 * 1024;

    // The largest upload body the API server reads: the largest image plus room for the
    // multipart framing around it.
    std::uint64_t maxUploadBytes() const { return maxImageBytes + 64 * 1024; }
};

// What the route handlers share. Owned by the application; handlers hold a reference.
struct ApiContext {
    Store& store;
    PasswordHasher& passwords;
    LoginThrottle& loginThrottle;
    RegistrationLimiter& registrations;
    // Runs the password hashes, off the threads that serve connections.
    WorkPool& hashing;
    ImageStore& images;
    ApiSettings settings;
};

}  // namespace delivery

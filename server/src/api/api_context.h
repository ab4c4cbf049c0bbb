#pragma once

#include <chrono>
#include <cstdint>

#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "images/image_folder.h"
#include "storage/store.h"

namespace delivery {

struct ApiSettings {
    std::chrono::seconds tokenLifetime{24 * 60 * 60};
    std::uint64_t maxImageBytes = 10 * 1024 * 1024;

    // The largest request body the API server reads: the largest image plus room for the
    // multipart framing around it.
    std::uint64_t maxRequestBytes() const { return maxImageBytes + 64 * 1024; }
};

// What the route handlers share. Owned by the application; handlers hold a reference.
struct ApiContext {
    Store& store;
    PasswordHasher& passwords;
    LoginThrottle& loginThrottle;
    ImageFolder& images;
    ApiSettings settings;
};

}  // namespace delivery

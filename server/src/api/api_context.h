#pragma once

#include <chrono>
#include <cstdint>

#include "api/catalogue_keeper.h"
#include "auth/hash_queue.h"
#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "auth/registration_limiter.h"
#include "storage/image_store.h"
#include "storage/storage_queue.h"
#include "storage/stores.h"

namespace delivery {

struct ApiSettings {
    std::chrono::seconds tokenLifetime{24 * 60 * 60};
    std::uint64_t maxImageBytes = 10 * 1024 * 1024;
    // How long a request may take from the moment its route has it (a streamed body: each piece
    // and the end) until its storage work is done; past it the reply is 503 with Retry-After.
    std::chrono::milliseconds requestTimeout{10'000};

    // The largest upload body the API server reads: the largest image plus room for the
    // multipart framing around it.
    std::uint64_t maxUploadBytes() const { return maxImageBytes + 64 * 1024; }
};

// What the route handlers share. Owned by the application; handlers hold a reference.
struct ApiContext {
    // Where every call of the stores below runs (never on the threads serving connections).
    StorageQueue& storage;
    AccountStore& accounts;
    SessionStore& sessions;
    CatalogueStore& catalogue;
    // The catalogue's replies in memory.
    CatalogueKeeper& catalogueKeeper;
    DocumentStore& documents;
    PasswordHasher& passwords;
    LoginThrottle& loginThrottle;
    RegistrationLimiter& registrations;
    // Uploads per client network, counted the same way as registrations.
    RegistrationLimiter& uploads;
    // Runs the password hashes, off the threads that serve connections.
    HashQueue& hashing;
    ImageStore& images;
    ApiSettings settings;
};

}  // namespace delivery

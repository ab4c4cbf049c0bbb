#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "api/api_context.h"
#include "api/catalogue_keeper.h"
#include "auth/login_throttle.h"
#include "auth/password_hasher.h"
#include "auth/registration_limiter.h"
#include "http/access_log.h"
#include "http/router.h"
#include "in_memory_server.h"
#include "storage/folder/image_folder.h"
#include "storage/storage_queue.h"
#include "storage/stores.h"

namespace fuzzing {

// The back end in a temporary folder, set up once per fuzzing process: the seeded store, an
// account with a live session, the API routes and the image file routes on in-memory servers,
// an image folder holding a few known entries, and beside the folder a file that no request may
// ever read, replace or delete.
class ServerFixture {
public:
    static ServerFixture& get();
    ~ServerFixture();

    // A small image limit, so that inputs of a few kilobytes reach the size refusal.
    static constexpr std::uint64_t kMaxImageBytes = 4096;

    InMemoryServer& api() { return api_; }
    InMemoryServer& imageFiles() { return imageFiles_; }
    const std::string& token() const { return token_; }
    const std::filesystem::path& imageFolder() const { return imageDir_; }

    // The access log line of the last request: exactly one line, whatever the request held.
    void checkAccessLog();
    // Checks what the last request left in the data folder and puts the image folder back as
    // it was, so every input starts from the same files.
    void checkAndRestoreFiles();

    // The known files of the image folder and their content.
    static const std::vector<std::pair<std::string, std::string>>& fixtureImages();
    static const std::string& secretContent();

private:
    ServerFixture();
    void writeFixtures();

    std::filesystem::path root_;
    std::filesystem::path dataDir_;
    std::filesystem::path imageDir_;
    std::unique_ptr<delivery::Stores> store_;
    std::unique_ptr<delivery::CatalogueKeeper> catalogue_;
    delivery::PasswordHasher passwords_;
    delivery::LoginThrottle throttle_;
    delivery::RegistrationLimiter registrations_{0};
    delivery::RegistrationLimiter uploads_{0};
    delivery::HashQueue hashing_{{.threads = 2, .capacity = 64, .perClient = 64}};
    std::unique_ptr<delivery::ImageFolder> images_;
    // Last of the back end, so that it is stopped before what its work uses goes.
    delivery::StorageQueue storage_{{.threads = 2, .capacity = 64}};
    std::unique_ptr<delivery::ApiContext> context_;
    std::ostringstream logText_;
    delivery::AccessLog log_{logText_};
    delivery::Router apiRoutes_;
    delivery::Router imageRoutes_;
    InMemoryServer api_{apiRoutes_, log_, "api"};
    InMemoryServer imageFiles_{imageRoutes_, log_, "images"};
    std::string token_;
};

}  // namespace fuzzing

/*
 * Builds a complete back end in a temporary folder on the first get() and keeps it for the whole
 * process. After a request, one check reads and empties the shared access log, and another
 * inspects the data folder, aborts on anything unexpected and puts the image files back. Database
 * rows are not reset between inputs. Setup order matters: folders, store, account and files come
 * before the catalogue, the context and the routes that use them.
 */
#include "server_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <set>

#include "api/account_routes.h"
#include "api/image_file_routes.h"
#include "api/image_routes.h"
#include "api/search_routes.h"
#include "api/territory_routes.h"
#include "auth/session_tokens.h"
#include "images/image_names.h"
#include "seed/seeder.h"
#include "storage/sqlite/sqlite_store.h"
#include "util/exception_text.h"

namespace fuzzing {

namespace fs = std::filesystem;

namespace {

// abort() skips static destructors, so the temporary folder stays on disk after a failed check.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "server fixture: %s\n", what.c_str());
    std::abort();
}

// Uploads are flushed with fsync, which costs nothing on a memory file system.
fs::path newRoot() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    // mkdtemp writes the chosen name over the X characters, so the string must be writable and
    // holds the real path afterwards.
    std::string pattern = (base / "delivery-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) fail("cannot create a temporary folder");
    return pattern;
}

// A file that cannot be opened reads as an empty string, so the callers' comparisons treat a
// missing file as a changed one.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& ServerFixture::fixtureImages() {
    // The second name has non-ASCII letters and an upper-case extension. Its literal is split
    // because a hex escape would otherwise take the following "a" as another digit.
    static const std::vector<std::pair<std::string, std::string>> images = {
        {"fixture.png", std::string("\x89PNG\r\n\x1a\n fixture png", 20)},
        {"Mar\xc3\xad"
         "a.JPG",
         std::string("\xff\xd8\xff fixture jpeg", 16)},
    };
    return images;
}

const std::string& ServerFixture::secretContent() {
    static const std::string secret = "GIF89a secret outside the image folder";
    return secret;
}

ServerFixture& ServerFixture::get() {
    static ServerFixture fixture;
    return fixture;
}

// Each path is built from the one before, so root_, dataDir_ and imageDir_ must stay declared in
// this order.
ServerFixture::ServerFixture()
    : root_(newRoot()), dataDir_(root_ / "data"), imageDir_(dataDir_ / "images") {
    // Also creates dataDir_, which must exist before the database file is opened in it.
    fs::create_directories(imageDir_);
    store_ = std::make_unique<delivery::sqlite::SqliteStore>(
        (dataDir_ / "delivery.sqlite3").string(), 2);
    std::ostringstream seedLog;
    delivery::seedIfEmpty(
        *store_,
        {fs::path(DELIVERY_SERVER_SEED_DIR) / "es-territorio.json", DELIVERY_SERVER_DOCUMENTS_DIR},
        seedLog);

    const delivery::UserProfile profile{"fuzz@example.com", "Fuzz", "Tester", "600000000"};
    store_->accounts().createAccount(profile, passwords_.hash("fuzz-password"));
    token_ = "fuzz-session-token";
    // The store gets the digest, as at a real login, while token_ keeps the text a request sends.
    // The far expiry keeps the session through the deletion of expired ones that each successful
    // login runs.
    store_->sessions().createSession(delivery::sessionTokenDigest(token_),
                                     store_->accounts().findAccount(profile.email)->id,
                                     std::numeric_limits<std::int64_t>::max() / 2);

    images_ = std::make_unique<delivery::ImageFolder>(imageDir_);
    writeFile(dataDir_ / "secret.png", secretContent());
    writeFixtures();

    catalogue_ = std::make_unique<delivery::CatalogueKeeper>(store_->catalogue(), storage_,
                                                             std::chrono::seconds(10));
    catalogue_->load();
    context_ = std::make_unique<delivery::ApiContext>(delivery::ApiContext{
        .storage = storage_,
        .accounts = store_->accounts(),
        .sessions = store_->sessions(),
        .catalogue = store_->catalogue(),
        .catalogueKeeper = *catalogue_,
        .documents = store_->documents(),
        .passwords = passwords_,
        .loginThrottle = throttle_,
        .registrations = registrations_,
        .uploads = uploads_,
        .hashing = hashing_,
        .images = *images_,
        .settings = delivery::ApiSettings{.tokenLifetime = std::chrono::hours(1),
                                          .maxImageBytes = kMaxImageBytes}});
    // The account handlers capture the context by reference, so it is built first and must live as
    // long as requests are served.
    delivery::addAccountRoutes(apiRoutes_, *context_);
    delivery::addTerritoryRoutes(apiRoutes_, *context_);
    delivery::addSearchRoutes(apiRoutes_, *context_);
    delivery::addImageRoutes(apiRoutes_, *context_);
    delivery::addImageFileRoutes(imageRoutes_, *context_);
}

ServerFixture::~ServerFixture() {
    // Both queues stop before any member is destroyed or the folder goes, since their work uses
    // the store, the context and the files.
    storage_.stop();
    hashing_.stop();
    std::error_code ignored;
    // The error_code overload reports failure without throwing, which would end the process from a
    // destructor.
    fs::remove_all(root_, ignored);
}

void ServerFixture::writeFixtures() {
    for (const auto& [name, content] : fixtureImages()) {
        // Compared first, so after most inputs nothing is written.
        if (readFile(imageDir_ / name) != content) writeFile(imageDir_ / name, content);
    }
    // A link out of the folder and a folder with an image's name: neither is an image.
    const fs::path link = imageDir_ / "link.png";
    // is_symlink looks at the entry itself, not at its target, so an existing link is recognized
    // and not created twice.
    if (!fs::is_symlink(link)) fs::create_symlink("../secret.png", link);
    fs::create_directories(imageDir_ / "folder.png");
}

void ServerFixture::checkAccessLog() {
    const std::string text = logText_.str();
    // Emptied after each check; otherwise the lines of two requests would add up and fail the
    // count.
    logText_.str({});
    const auto lines = std::count(text.begin(), text.end(), '\n');
    // A line break from the request that reached the log unescaped would show as a second line.
    // Empty text passes, because a request cut off inside its head is not logged.
    if (lines > 1 || (!text.empty() && text.back() != '\n')) fail("access log entry: " + text);
}

void ServerFixture::checkAndRestoreFiles() {
    if (readFile(dataDir_ / "secret.png") != secretContent()) fail("the secret file changed");
    // The -wal and -shm files are SQLite's own, and may or may not be there.
    static const std::set<std::string> kDataEntries = {
        "delivery.sqlite3", "delivery.sqlite3-wal", "delivery.sqlite3-shm", "images", "secret.png"};
    for (const auto& entry : fs::directory_iterator(dataDir_)) {
        if (!kDataEntries.contains(entry.path().filename().string())) {
            fail("unexpected entry in the data folder: " + entry.path().string());
        }
    }

    // Uploads may replace a fixture, the link included (a rename replaces the link itself);
    // everything else in the folder must be a plain image file.
    std::vector<fs::path> uploaded;
    for (const auto& entry : fs::directory_iterator(imageDir_)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".upload-")) fail("a temporary upload was left behind: " + name);
        // Links are handled first because is_directory and is_regular_file follow them and would
        // judge the target instead.
        if (entry.is_symlink()) {
            if (name != "link.png" || fs::read_symlink(entry.path()) != "../secret.png") {
                fail("unexpected link in the image folder: " + name);
            }
            continue;
        }
        if (name == "folder.png" && entry.is_directory()) continue;
        if (!delivery::isPlainImageName(name) || !entry.is_regular_file()) {
            fail("unexpected entry in the image folder: " + name);
        }
        const bool isFixture = std::any_of(fixtureImages().begin(), fixtureImages().end(),
                                           [&](const auto& image) { return image.first == name; });
        // Only collected here: removing entries while the iterator walks the folder could change
        // what it visits.
        if (!isFixture) uploaded.push_back(entry.path());
    }
    // Removal comes before restoring. If an upload replaced link.png with a plain file, that file
    // is deleted here and writeFixtures then makes the link again; an overwritten fixture image
    // stays and gets its content back.
    for (const auto& path : uploaded) fs::remove(path);
    writeFixtures();
}

}  // namespace fuzzing

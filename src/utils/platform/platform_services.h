#pragma once

#include <QString>
#include <functional>
#include <memory>

namespace delivery::session {
class TokenStore;
}

namespace delivery::platform {

class FileDialog;
class ImagePicker;

// Where per-user application data lives.
class DirectoryLocator {
public:
    virtual ~DirectoryLocator() = default;
    virtual QString appDataDirectory() const = 0;
};

// The four platform services the application runs with. A service whose registration failed
// stays null and the application runs on without it.
struct PlatformServices {
    std::unique_ptr<FileDialog> fileDialog;
    std::unique_ptr<session::TokenStore> tokenStore;
    std::unique_ptr<ImagePicker> imagePicker;
    std::unique_ptr<DirectoryLocator> directories;

    PlatformServices();
    PlatformServices(PlatformServices&&) noexcept;
    PlatformServices& operator=(PlatformServices&&) noexcept;
    ~PlatformServices();

    // Fails every operation under way (shutdown).
    void abortAll();
};

struct PlatformFactories {
    std::function<std::unique_ptr<FileDialog>()> fileDialog;
    std::function<std::unique_ptr<session::TokenStore>()> tokenStore;
    std::function<std::unique_ptr<ImagePicker>(FileDialog*)> imagePicker;
    std::function<std::unique_ptr<DirectoryLocator>()> directories;

    // The real platform: native dialog, the per-user secure store, standard locations.
    static PlatformFactories native();
};

// Registers the services in order (dialog, secure store, image picker, directory locator),
// each in a guard of its own: a failure writes one line naming the service and quoting the
// error, and registration goes on with the next one.
PlatformServices registerPlatformServices(const PlatformFactories& factories);

}  // namespace delivery::platform

/*
 * Builds the platform services one after another, each inside a guard that turns an exception into
 * a trace line. registerPlatformServices() runs whatever factories it is given, and native()
 * supplies those for the real platform. The image picker is built on the dialog registered before
 * it, so the dialog has to come first.
 */
#include "platform_services.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <stdexcept>

#include "file_dialog.h"
#include "image_picker.h"
#include "providers/session/keychain_token_store.h"
#include "providers/trace/trace.h"

namespace delivery::platform {
namespace {

class StandardDirectoryLocator final : public DirectoryLocator {
public:
    StandardDirectoryLocator()
        : path_(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)) {
        // QStandardPaths reports an unknown location as an empty string; throwing leaves the
        // service null instead of handing out an empty path.
        if (path_.isEmpty()) throw std::runtime_error("no per-user data directory");
    }
    QString appDataDirectory() const override { return path_; }

private:
    QString path_;
};

// The slot is assigned only after make() returns, so a throwing factory leaves it null. An empty
// std::function throws std::bad_function_call and is handled the same way.
template <typename T, typename Make>
void registerGuarded(const char* serviceName, std::unique_ptr<T>& slot, Make&& make) {
    try {
        slot = make();
    } catch (const std::exception& e) {
        trace::line(std::string("Failed to register the ") + serviceName + ": \"" + e.what() +
                    "\"");
    } catch (...) {
        trace::line(std::string("Failed to register the ") + serviceName + ": \"unknown error\"");
    }
}

}  // namespace

// These are defined here because the header only forward-declares the service types, and
// destroying a unique_ptr needs the complete type.
PlatformServices::PlatformServices() = default;
PlatformServices::PlatformServices(PlatformServices&&) noexcept = default;
PlatformServices& PlatformServices::operator=(PlatformServices&&) noexcept = default;
PlatformServices::~PlatformServices() = default;

void PlatformServices::abortAll() {
    if (fileDialog) fileDialog->abortAll();
    if (tokenStore) tokenStore->abortAll();
}

PlatformFactories PlatformFactories::native() {
    return {
        [] { return std::make_unique<NativeFileDialog>(); },
        []() -> std::unique_ptr<session::TokenStore> {
            return std::make_unique<session::KeychainTokenStore>(
                QCoreApplication::applicationName());
        },
        [](FileDialog* dialog) {
            // The picker keeps a reference, so a null dialog has to stop here. A failed dialog
            // registration therefore produces a second trace line, for the picker.
            if (!dialog) throw std::runtime_error("the open-file dialog is not available");
            return std::make_unique<ImagePicker>(*dialog);
        },
        []() -> std::unique_ptr<DirectoryLocator> {
            return std::make_unique<StandardDirectoryLocator>();
        },
    };
}

PlatformServices registerPlatformServices(const PlatformFactories& factories) {
    PlatformServices services;
    registerGuarded("open-file dialog", services.fileDialog, factories.fileDialog);
    registerGuarded("secure store", services.tokenStore, factories.tokenStore);
    registerGuarded("image picker", services.imagePicker,
                    [&] { return factories.imagePicker(services.fileDialog.get()); });
    registerGuarded("directory locator", services.directories, factories.directories);
    return services;
}

}  // namespace delivery::platform

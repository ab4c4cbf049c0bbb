#pragma once

#include <QString>

#include "providers/service/service_env.h"

namespace delivery::platform {
class ImagePicker;
}
namespace delivery::pictures {
class PictureLoader;
}

namespace delivery::shell {

// Settings fixed when the application is built.
struct BuildSettings {
    std::string apiBaseUrl;
    std::string imageBaseUrl;
    QString loginHintText;
    // A PEM file of certificate authorities trusted besides the system's; empty: none.
    std::string extraCaFile{};
};

// Everything pages share: the services' environment, the build settings and the platform
// services (a service whose registration failed is null).
struct AppEnv {
    service::ServiceEnv services;
    BuildSettings settings;
    platform::ImagePicker* imagePicker = nullptr;
    // Pictures shown by pages, with the cache that all pages share.
    pictures::PictureLoader* pictures = nullptr;
};

}  // namespace delivery::shell

#pragma once

#include <QString>

#include "providers/service_env.h"

namespace delivery {

class ImagePicker;
class PictureLoader;

// Settings fixed when the application is built.
struct BuildSettings {
    std::string apiBaseUrl;
    std::string imageBaseUrl;
    QString loginHintText;
};

// Everything pages share: the services' environment, the build settings and the platform
// services (a service whose registration failed is null).
struct AppEnv {
    ServiceEnv services;
    BuildSettings settings;
    ImagePicker* imagePicker = nullptr;
    // Pictures shown by pages, with the cache that all pages share.
    PictureLoader* pictures = nullptr;
};

}  // namespace delivery

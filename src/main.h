#pragma once

class QApplication;

namespace delivery {

namespace shell {
struct BuildSettings;
}
namespace platform {
struct PlatformFactories;
}

// Start-up as the entry point runs it: registers the platform services from `factories`, each in
// a guard of its own, then runs MyApp on `settings` until the application quits. Yields the exit
// code. main() calls it with the real platform and the settings compiled in.
int startClient(QApplication& app, const platform::PlatformFactories& factories,
                const shell::BuildSettings& settings);

}  // namespace delivery

#pragma once

#include <functional>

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
// code. main() calls it with the real platform and the settings compiled in. `afterFirstFrame`
// runs once the window has first been drawn: what the first frame does not show waits for it.
int startClient(QApplication& app, const platform::PlatformFactories& factories,
                const shell::BuildSettings& settings,
                const std::function<void()>& afterFirstFrame = {});

}  // namespace delivery

/*
 * Finds the seed data by looking for es-territorio.json at a place relative to the executable, and
 * falls back to the source tree.
 */
#include "app/data_location.h"

#include <system_error>

namespace delivery {

std::filesystem::path locateSeedDir(const std::filesystem::path& executable,
                                    const std::filesystem::path& installedRelative,
                                    const std::filesystem::path& sourceTreeDir) {
    if (!executable.empty()) {
        const auto installed = (executable.parent_path() / installedRelative).lexically_normal();
        std::error_code error;
        // The error_code overload makes an unreadable path count as not found instead of throwing.
        if (std::filesystem::is_regular_file(installed / "es-territorio.json", error)) {
            return installed;
        }
    }
    return sourceTreeDir;
}

std::filesystem::path runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

}  // namespace delivery

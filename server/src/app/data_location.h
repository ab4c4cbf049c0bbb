#pragma once

#include <filesystem>

namespace delivery {

// The folder of the seed data (es-territorio.json). An installed program finds it at
// `installedRelative` from its own folder (bin/ → share/delivery-server), so a package or a copy
// of the whole prefix works wherever it is unpacked; a program run from its build folder has no
// such folder beside it and reads `sourceTreeDir`, the data of the tree it was built from.
std::filesystem::path locateSeedDir(const std::filesystem::path& executable,
                                    const std::filesystem::path& installedRelative,
                                    const std::filesystem::path& sourceTreeDir);

// The running program's own file, symbolic links resolved; empty when the system does not say.
std::filesystem::path runningExecutable();

}  // namespace delivery

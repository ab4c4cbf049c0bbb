#pragma once

#include <filesystem>
#include <vector>

#include "storage/catalogue.h"

namespace delivery {

struct Territory {
    std::vector<Province> provinces;
    std::vector<Municipality> municipalities;
};

// Reads the catalogue file: {"provincias": [{"co_provincia", "nombre"}],
// "municipios": [{"co_provincia", "co_municipio", "nombre"}]}. Codes are texts and keep their
// leading zeros. Throws std::runtime_error on a missing or malformed file.
Territory readTerritoryFile(const std::filesystem::path& path);

}  // namespace delivery

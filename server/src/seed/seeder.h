#pragma once

#include <filesystem>
#include <ostream>

#include "storage/stores.h"

namespace delivery {

struct SeedSources {
    std::filesystem::path territoryFile;    // es-territorio.json
    std::filesystem::path documentsFolder;  // the fortune files
};

// Fills an empty store: the catalogue from the territory file (required: a missing file stops
// the start) and the documents from the fortune folder (optional: without it search finds
// nothing, which `log` reports). A store that already holds data is left untouched, also when
// another server fills it at the same moment: only the one that wrote the data logs it.
void seedIfEmpty(Stores& stores, const SeedSources& sources, std::ostream& log);

}  // namespace delivery

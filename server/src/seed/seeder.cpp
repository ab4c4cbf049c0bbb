/*
 * Seeds the catalogue first and the documents second, each only when its store reports that it has
 * none. That first check saves reading the source files; the result of the insert decides whether
 * a line is logged. An exception from reading the territory file leaves before the documents are
 * looked at.
 */
#include "seed/seeder.h"

#include "seed/fortune_files.h"
#include "seed/territory_file.h"

namespace delivery {

void seedIfEmpty(Stores& stores, const SeedSources& sources, std::ostream& log) {
    if (!stores.catalogue().hasCatalogue()) {
        const Territory territory = readTerritoryFile(sources.territoryFile);
        if (stores.catalogue().insertCatalogue(territory.provinces, territory.municipalities)) {
            log << "seeded " << territory.provinces.size() << " provinces and "
                << territory.municipalities.size() << " municipalities from "
                << sources.territoryFile.string() << '\n';
        }
    }

    if (!stores.documents().hasDocuments()) {
        std::error_code error;
        // With an error_code, a folder that cannot be examined counts as missing instead of
        // throwing.
        if (!std::filesystem::is_directory(sources.documentsFolder, error)) {
            log << "warning: no documents seeded, folder " << sources.documentsFolder.string()
                << " not found (install the package fortunes-es)\n";
            return;
        }
        const auto documents = readFortuneFolder(sources.documentsFolder);
        if (stores.documents().insertDocuments(documents)) {
            log << "seeded " << documents.size() << " documents from "
                << sources.documentsFolder.string() << '\n';
        }
    }
}

}  // namespace delivery

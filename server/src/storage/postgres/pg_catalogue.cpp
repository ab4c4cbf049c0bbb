// The territorial catalogue of the PostgreSQL store: provinces and their municipalities.
#include "storage/postgres/pg_schema.h"
#include "storage/postgres/pg_store.h"

namespace delivery::postgres {

std::vector<Province> PgCatalogue::provinces() {
    auto connection = pool_.acquire();
    const auto select = connection->exec("SELECT code, name FROM provinces ORDER BY code");
    std::vector<Province> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) {
        result.push_back({select.text(row, 0), select.text(row, 1)});
    }
    return result;
}

Catalogue PgCatalogue::catalogue() {
    auto connection = pool_.acquire();
    // One statement reads one snapshot: the revision comes with the rows it describes. One pass
    // over both tables in code order; a province without towns still appears.
    const auto select = connection->exec(
        "SELECT r.revision, p.code, p.name, m.code, m.name FROM catalogue_revision r "
        "LEFT JOIN provinces p ON true "
        "LEFT JOIN municipalities m ON m.province_code = p.code "
        "ORDER BY p.code, m.code");
    Catalogue result;
    for (int row = 0; row < select.rows(); ++row) {
        result.revision = select.integer(row, 0);
        if (select.isNull(row, 1)) break;  // no province at all
        std::string code = select.text(row, 1);
        if (result.provinces.empty() || code != result.provinces.back().code) {
            result.provinces.push_back({std::move(code), select.text(row, 2), {}});
        }
        if (!select.isNull(row, 3)) {
            result.provinces.back().towns.push_back({select.text(row, 3), select.text(row, 4)});
        }
    }
    return result;
}

std::optional<ProvinceRename> PgCatalogue::renameProvince(std::string_view code,
                                                          std::string_view name) {
    if (!storableText(code)) return std::nullopt;
    auto connection = pool_.acquire();
    // One statement: the rename, the new revision and its announcement are committed together
    // (a notification is delivered at commit, and only then).
    const auto update = connection->exec(
        "WITH renamed AS (UPDATE provinces SET name = $2 WHERE code = $1 RETURNING code), "
        "moved AS (UPDATE catalogue_revision SET revision = revision + 1 "
        "          WHERE EXISTS (SELECT 1 FROM renamed) RETURNING revision) "
        "SELECT moved.revision, pg_notify($3, json_build_object("
        "    'revision', moved.revision, 'code', renamed.code, 'name', $2::text)::text) "
        "FROM renamed, moved",
        PgParams().text(code).text(name).text(kCatalogueChannel));
    if (update.rows() == 0) return std::nullopt;
    return ProvinceRename{std::string(code), std::string(name), update.integer(0, 0)};
}

std::int64_t PgCatalogue::catalogueRevision() {
    auto connection = pool_.acquire();
    return connection->exec("SELECT revision FROM catalogue_revision").integer(0, 0);
}

bool PgCatalogue::hasCatalogue() {
    auto connection = pool_.acquire();
    return connection->exec("SELECT 1 FROM provinces LIMIT 1").rows() > 0;
}

bool PgCatalogue::insertCatalogue(const std::vector<Province>& provinces,
                                  const std::vector<Municipality>& municipalities) {
    std::vector<std::string_view> provinceCodes, provinceNames;
    for (const auto& province : provinces) {
        provinceCodes.push_back(province.code);
        provinceNames.push_back(province.name);
    }
    std::vector<std::string_view> townProvinces, townCodes, townNames;
    for (const auto& town : municipalities) {
        townProvinces.push_back(town.provinceCode);
        townCodes.push_back(town.code);
        townNames.push_back(town.name);
    }

    auto connection = pool_.acquire();
    PgTransaction transaction(*connection);
    // Held until commit, so a server seeding the same database meanwhile waits here and then
    // finds the catalogue in place.
    connection->exec("SELECT pg_advisory_xact_lock($1::int4, $2::int4)",
                     PgParams().integer(kLockClass).integer(kSeedLock));
    if (connection->exec("SELECT 1 FROM provinces LIMIT 1").rows() > 0) return false;
    // One statement per table, whatever the number of rows.
    connection->exec(
        "INSERT INTO provinces (code, name) SELECT * FROM unnest($1::text[], $2::text[])",
        PgParams().textArray(provinceCodes).textArray(provinceNames));
    connection->exec(
        "INSERT INTO municipalities (province_code, code, name) "
        "SELECT * FROM unnest($1::text[], $2::text[], $3::text[])",
        PgParams().textArray(townProvinces).textArray(townCodes).textArray(townNames));
    transaction.commit();
    return true;
}

}  // namespace delivery::postgres

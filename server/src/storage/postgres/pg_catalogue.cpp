// The territorial catalogue of the PostgreSQL store: provinces and their municipalities.
#include "storage/postgres/pg_schema.h"
#include "storage/postgres/pg_store.h"

namespace delivery::postgres {

std::vector<Province> PgStore::provinces() {
    auto connection = pool_->acquire();
    const auto select = connection->exec("SELECT code, name FROM provinces ORDER BY code");
    std::vector<Province> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) {
        result.push_back({select.text(row, 0), select.text(row, 1)});
    }
    return result;
}

std::vector<ProvinceTowns> PgStore::provincesWithTowns() {
    auto connection = pool_->acquire();
    // One pass over both tables in code order; a province without towns still appears.
    const auto select = connection->exec(
        "SELECT p.code, p.name, m.name FROM provinces p "
        "LEFT JOIN municipalities m ON m.province_code = p.code "
        "ORDER BY p.code, m.code");
    std::vector<ProvinceTowns> result;
    std::string currentCode;
    for (int row = 0; row < select.rows(); ++row) {
        std::string code = select.text(row, 0);
        if (result.empty() || code != currentCode) {
            result.push_back({select.text(row, 1), {}});
            currentCode = std::move(code);
        }
        if (!select.isNull(row, 2)) result.back().towns.push_back(select.text(row, 2));
    }
    return result;
}

std::optional<std::vector<Municipality>> PgStore::municipalities(std::string_view provinceCode) {
    if (!storableText(provinceCode)) return std::nullopt;
    auto connection = pool_->acquire();
    const auto exists =
        connection->exec("SELECT 1 FROM provinces WHERE code = $1", PgParams().text(provinceCode));
    if (exists.rows() == 0) return std::nullopt;

    const auto select = connection->exec(
        "SELECT province_code, code, name FROM municipalities WHERE province_code = $1 "
        "ORDER BY code",
        PgParams().text(provinceCode));
    std::vector<Municipality> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) {
        result.push_back({select.text(row, 0), select.text(row, 1), select.text(row, 2)});
    }
    return result;
}

std::optional<Province> PgStore::renameProvince(std::string_view code, std::string_view name) {
    if (!storableText(code)) return std::nullopt;
    auto connection = pool_->acquire();
    // One statement: the rename and the new revision are committed together.
    const auto update = connection->exec(
        "WITH renamed AS (UPDATE provinces SET name = $2 WHERE code = $1 RETURNING code), "
        "moved AS (UPDATE catalogue_revision SET revision = revision + 1 "
        "          WHERE EXISTS (SELECT 1 FROM renamed)) "
        "SELECT code FROM renamed",
        PgParams().text(code).text(name));
    if (update.rows() == 0) return std::nullopt;
    return Province{std::string(code), std::string(name)};
}

std::int64_t PgStore::catalogueRevision() {
    auto connection = pool_->acquire();
    return connection->exec("SELECT revision FROM catalogue_revision").integer(0, 0);
}

bool PgStore::hasCatalogue() {
    auto connection = pool_->acquire();
    return connection->exec("SELECT 1 FROM provinces LIMIT 1").rows() > 0;
}

bool PgStore::insertCatalogue(const std::vector<Province>& provinces,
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

    auto connection = pool_->acquire();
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

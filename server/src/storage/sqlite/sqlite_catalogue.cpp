// The territorial catalogue of the SQLite store: provinces and their municipalities.
#include "storage/sqlite/sqlite_store.h"

namespace delivery::sqlite {

std::vector<Province> SqliteCatalogue::provinces() {
    auto connection = pool_.acquire();
    const auto select = connection->exec("SELECT code, name FROM provinces ORDER BY code");
    std::vector<Province> result;
    result.reserve(static_cast<size_t>(select.rows()));
    for (int row = 0; row < select.rows(); ++row) {
        result.push_back({select.text(row, 0), select.text(row, 1)});
    }
    return result;
}

Catalogue SqliteCatalogue::catalogue() {
    auto connection = pool_.acquire();
    // One statement reads one state of the database: the revision comes with the rows it
    // describes. One pass over both tables in code order; a province without towns still appears.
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

std::optional<ProvinceRename> SqliteCatalogue::renameProvince(std::string_view code,
                                                              std::string_view name) {
    auto connection = pool_.acquire();
    SqliteTransaction transaction(*connection);
    const auto update = connection->exec("UPDATE provinces SET name = ?2 WHERE code = ?1",
                                         SqliteParams().text(code).text(name));
    if (update.affectedRows() == 0) return std::nullopt;
    const auto moved = connection->exec(
        "UPDATE catalogue_revision SET revision = revision + 1 RETURNING revision");
    transaction.commit();
    return ProvinceRename{std::string(code), std::string(name), moved.integer(0, 0)};
}

std::int64_t SqliteCatalogue::catalogueRevision() {
    auto connection = pool_.acquire();
    const auto select = connection->exec("SELECT revision FROM catalogue_revision");
    return select.rows() > 0 ? select.integer(0, 0) : 0;
}

bool SqliteCatalogue::hasCatalogue() {
    auto connection = pool_.acquire();
    return connection->exec("SELECT 1 FROM provinces LIMIT 1").rows() > 0;
}

bool SqliteCatalogue::insertCatalogue(const std::vector<Province>& provinces,
                                      const std::vector<Municipality>& municipalities) {
    auto connection = pool_.acquire();
    // The write lock is held from here on, so another server on the same file cannot slip in
    // between this check and the inserts.
    SqliteTransaction transaction(*connection);
    if (connection->exec("SELECT 1 FROM provinces LIMIT 1").rows() > 0) return false;
    for (const auto& province : provinces) {
        connection->exec("INSERT INTO provinces (code, name) VALUES (?1, ?2)",
                         SqliteParams().text(province.code).text(province.name));
    }
    for (const auto& town : municipalities) {
        connection->exec(
            "INSERT INTO municipalities (province_code, code, name) VALUES (?1, ?2, ?3)",
            SqliteParams().text(town.provinceCode).text(town.code).text(town.name));
    }
    transaction.commit();
    return true;
}

}  // namespace delivery::sqlite

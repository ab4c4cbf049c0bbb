// The territorial catalogue of the SQLite store: provinces and their municipalities.
#include "storage/sqlite/sqlite_store.h"

namespace delivery::sqlite {

std::vector<Province> SqliteStore::provinces() {
    auto connection = pool_.acquire();
    auto select = connection->prepare("SELECT code, name FROM provinces ORDER BY code");
    std::vector<Province> result;
    while (select.step()) result.push_back({select.text(0), select.text(1)});
    return result;
}

std::vector<ProvinceTowns> SqliteStore::provincesWithTowns() {
    auto connection = pool_.acquire();
    // One pass over both tables in code order; a province without towns still appears.
    auto select = connection->prepare(
        "SELECT p.code, p.name, m.name FROM provinces p "
        "LEFT JOIN municipalities m ON m.province_code = p.code "
        "ORDER BY p.code, m.code");
    std::vector<ProvinceTowns> result;
    std::string currentCode;
    while (select.step()) {
        std::string code = select.text(0);
        if (result.empty() || code != currentCode) {
            result.push_back({select.text(1), {}});
            currentCode = std::move(code);
        }
        if (!select.isNull(2)) result.back().towns.push_back(select.text(2));
    }
    return result;
}

std::optional<std::vector<Municipality>> SqliteStore::municipalities(
    std::string_view provinceCode) {
    auto connection = pool_.acquire();
    auto exists = connection->prepare("SELECT 1 FROM provinces WHERE code = ?1");
    if (!exists.bind(1, provinceCode).step()) return std::nullopt;

    auto select = connection->prepare(
        "SELECT province_code, code, name FROM municipalities WHERE province_code = ?1 "
        "ORDER BY code");
    select.bind(1, provinceCode);
    std::vector<Municipality> result;
    while (select.step()) result.push_back({select.text(0), select.text(1), select.text(2)});
    return result;
}

std::optional<Province> SqliteStore::renameProvince(std::string_view code, std::string_view name) {
    auto connection = pool_.acquire();
    WriteTransaction transaction(*connection);
    auto update = connection->prepare("UPDATE provinces SET name = ?2 WHERE code = ?1");
    update.bind(1, code).bind(2, name).run();
    if (connection->changes() == 0) return std::nullopt;
    connection->prepare("UPDATE catalogue_revision SET revision = revision + 1").run();
    transaction.commit();
    return Province{std::string(code), std::string(name)};
}

std::int64_t SqliteStore::catalogueRevision() {
    auto connection = pool_.acquire();
    auto select = connection->prepare("SELECT revision FROM catalogue_revision");
    return select.step() ? select.integer(0) : 0;
}

bool SqliteStore::hasCatalogue() {
    auto connection = pool_.acquire();
    return connection->prepare("SELECT 1 FROM provinces LIMIT 1").step();
}

bool SqliteStore::insertCatalogue(const std::vector<Province>& provinces,
                                  const std::vector<Municipality>& municipalities) {
    auto connection = pool_.acquire();
    // The write lock is held from here on, so another server on the same file cannot slip in
    // between this check and the inserts.
    WriteTransaction transaction(*connection);
    if (connection->prepare("SELECT 1 FROM provinces LIMIT 1").step()) return false;
    for (const auto& province : provinces) {
        connection->prepare("INSERT INTO provinces (code, name) VALUES (?1, ?2)")
            .bind(1, province.code)
            .bind(2, province.name)
            .run();
    }
    for (const auto& town : municipalities) {
        connection
            ->prepare("INSERT INTO municipalities (province_code, code, name) VALUES (?1, ?2, ?3)")
            .bind(1, town.provinceCode)
            .bind(2, town.code)
            .bind(3, town.name)
            .run();
    }
    transaction.commit();
    return true;
}

}  // namespace delivery::sqlite

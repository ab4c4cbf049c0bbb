#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace delivery {

struct Province {
    std::string code;
    std::string name;
};

struct Municipality {
    std::string provinceCode;
    std::string code;
    std::string name;
};

struct Town {
    std::string code;
    std::string name;
};

struct ProvinceTowns {
    std::string code;
    std::string name;
    std::vector<Town> towns;  // in code order
};

// The whole catalogue as one revision of it holds it, provinces in code order.
struct Catalogue {
    std::int64_t revision = 0;
    std::vector<ProvinceTowns> provinces;
};

// A rename as committed: the revision it moved the catalogue to.
struct ProvinceRename {
    std::string code;
    std::string name;
    std::int64_t revision = 0;
};

// The territorial catalogue: provinces and their municipalities, which only change when a
// province is renamed. Implementations are safe to call from many threads at once; any call may
// throw StoreUnavailable when the database is out of reach.
class CatalogueStore {
public:
    virtual ~CatalogueStore() = default;

    virtual std::vector<Province> provinces() = 0;
    // Read in one go, so that it is the catalogue of exactly one revision.
    virtual Catalogue catalogue() = 0;
    // nullopt when no province has this code. Each rename moves the revision on by one, in the
    // same commit.
    virtual std::optional<ProvinceRename> renameProvince(std::string_view code,
                                                         std::string_view name) = 0;
    // A number that changes with every rename, as every server sharing the database sees it, so
    // that a server can tell whether what it built from the catalogue is still current.
    virtual std::int64_t catalogueRevision() = 0;

    // Seeding, done once per database: the insert checks again, atomically with writing, that
    // nothing is there yet, so that of several servers starting together on one database
    // exactly one seeds it; the others get false and leave the data as it is.
    virtual bool hasCatalogue() = 0;
    virtual bool insertCatalogue(const std::vector<Province>& provinces,
                                 const std::vector<Municipality>& municipalities) = 0;
};

// Told of the catalogue's changes made through any server sharing the database, by an engine
// that announces them (PostgreSQL's notifications). Called from the engine's own thread.
class CatalogueChanges {
public:
    virtual ~CatalogueChanges() = default;
    // A rename as it was committed, by this server or another.
    virtual void renamed(const ProvinceRename& rename) = 0;
    // The revision the database holds, read each time the announcements start (again): renames
    // made while they were not heard are behind it.
    virtual void revisionIs(std::int64_t revision) = 0;
};

}  // namespace delivery

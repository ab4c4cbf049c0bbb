#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/temporarily_unavailable.h"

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

struct ProvinceTowns {
    std::string name;
    std::vector<std::string> towns;
};

struct UserProfile {
    std::string email;
    std::string nombre;
    std::string apellido;
    std::string tel;
};

struct StoredAccount {
    std::int64_t id = 0;
    UserProfile profile;
    std::string passwordHash;
};

enum class CreateAccountResult { Created, EmailTaken };

// The database cannot be reached right now (down, unreachable, out of connections). Nothing of
// the call was stored. The store recovers by itself once the database is back, so the caller
// may answer "try again later" rather than fail for good.
class StoreUnavailable : public TemporarilyUnavailable {
public:
    using TemporarilyUnavailable::TemporarilyUnavailable;
};

// Milliseconds since the Unix epoch.
using EpochMs = std::int64_t;

// Everything the back end keeps, behind one interface so that the handlers never see which
// database engine sits below. Implementations must be safe to call from many threads at once.
// Any call may throw StoreUnavailable when the database is out of reach.
class Store {
public:
    virtual ~Store() = default;

    // E-mail addresses are unique without regard to ASCII letter case.
    virtual CreateAccountResult createAccount(const UserProfile& profile,
                                              std::string_view passwordHash) = 0;
    virtual std::optional<StoredAccount> findAccount(std::string_view email) = 0;

    // Sessions are kept by the hash of their token only.
    virtual void createSession(std::string_view tokenHash, std::int64_t accountId,
                               EpochMs expiresAt) = 0;
    virtual std::optional<std::int64_t> findLiveSession(std::string_view tokenHash,
                                                        EpochMs now) = 0;
    virtual void deleteExpiredSessions(EpochMs now) = 0;

    virtual std::vector<Province> provinces() = 0;
    virtual std::vector<ProvinceTowns> provincesWithTowns() = 0;
    // nullopt when no province has this code.
    virtual std::optional<std::vector<Municipality>> municipalities(
        std::string_view provinceCode) = 0;
    virtual std::optional<Province> renameProvince(std::string_view code,
                                                   std::string_view name) = 0;
    // A number that changes with every rename, as every server sharing the database sees it, so
    // that a server can tell whether what it built from the catalogue is still current.
    virtual std::int64_t catalogueRevision() = 0;

    // The documents that hold every word of `userText`, best match first. The text is taken
    // as plain words: nothing in it is ever read as query syntax of the engine.
    virtual std::vector<std::string> searchDocuments(std::string_view userText, int limit) = 0;

    // Seeding, done once per database. An insert checks again, atomically with writing, that
    // nothing is there yet, so that of several servers starting together on one database
    // exactly one seeds it; the others get false and leave the data as it is.
    virtual bool hasCatalogue() = 0;
    virtual bool insertCatalogue(const std::vector<Province>& provinces,
                                 const std::vector<Municipality>& municipalities) = 0;
    virtual bool hasDocuments() = 0;
    virtual bool insertDocuments(const std::vector<std::string>& documents) = 0;
};

}  // namespace delivery

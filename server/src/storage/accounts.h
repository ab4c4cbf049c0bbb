#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace delivery {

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

// The user accounts. E-mail addresses are unique without regard to ASCII letter case.
// Implementations are safe to call from many threads at once; any call may throw
// StoreUnavailable when the database is out of reach.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    virtual CreateAccountResult createAccount(const UserProfile& profile,
                                              std::string_view passwordHash) = 0;
    virtual std::optional<StoredAccount> findAccount(std::string_view email) = 0;
};

}  // namespace delivery

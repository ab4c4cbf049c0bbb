#include "api/account_routes.h"

#include <algorithm>
#include <array>

#include "api/storage_steps.h"
#include "auth/email_rule.h"
#include "auth/session_tokens.h"
#include "http/json_reply.h"
#include "util/clock.h"

namespace delivery {

namespace {

// Generous for any real name or address, small enough to bound the work of one request.
constexpr size_t kMaxFieldBytes = 256;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr const char* kBadCredentials = "Correo o contraseña incorrectos";

Response retryLater(int status, std::chrono::seconds wait, const std::string& mensaje) {
    Response res = errorReply(status, mensaje);
    res.headers.set("Retry-After", std::to_string(wait.count()));
    return res;
}

Json userRecord(const UserProfile& profile) {
    Json user = Json::object();
    user["email"] = profile.email;
    user["nombre"] = profile.nombre;
    user["apellido"] = profile.apellido;
    user["tel"] = profile.tel;
    return user;
}

// C0 controls and DEL: never part of a name, an address or a number, and a NUL would make two
// spellings of one e-mail address or end the text early in a database.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

std::string controlCharacterProblem(std::string_view key) {
    return "El campo " + std::string(key) + " contiene caracteres de control";
}

// Why a required text field is unacceptable, or nullopt when it is fine. Passwords keep every
// character.
std::optional<std::string> fieldProblem(const Json& form, const char* key, size_t maxBytes,
                                        bool isPassword) {
    const auto value = textField(form, key);
    if (!value) return std::string("Falta el campo ") + key;
    if (value->empty()) return std::string("El campo ") + key + " está vacío";
    if (value->size() > maxBytes) return std::string("El campo ") + key + " es demasiado largo";
    if (!isPassword && hasControlCharacter(*value)) return controlCharacterProblem(key);
    return std::nullopt;
}

// The last step of a registration, once its password is hashed. Committed durably before the
// reply: an acknowledged account survives a power cut.
void storeAccount(ApiContext& api, const RequestScope& scope, const UserProfile& profile,
                  const std::string& hash) {
    if (api.accounts.createAccount(profile, hash) == CreateAccountResult::EmailTaken) {
        return scope.respond(errorReply(409, "El correo ya está registrado"));
    }
    Response res;
    replySuccess(res, 201, "user", Json::array({userRecord(profile)}),
                 "Usuario registrado correctamente");
    scope.respond(std::move(res));
}

// Checked on the storage queue, then hashed on the hashing pool, then stored.
void registerAccount(ApiContext& api, const Request& req, const Responder& respond) {
    const auto form = parseJsonObject(req.body);
    if (!form) return respond(errorReply(400, "Se esperaba un objeto JSON"));

    constexpr std::array<const char*, 5> kFields = {"email", "password", "nombre", "apellido",
                                                    "tel"};
    for (const char* field : kFields) {
        const bool isPassword = std::string_view(field) == "password";
        const size_t maxBytes = isPassword ? kMaxPasswordBytes : kMaxFieldBytes;
        if (auto problem = fieldProblem(*form, field, maxBytes, isPassword)) {
            return respond(errorReply(400, *problem));
        }
    }
    const std::string password = *textField(*form, "password");
    const UserProfile profile{*textField(*form, "email"), *textField(*form, "nombre"),
                              *textField(*form, "apellido"), *textField(*form, "tel")};
    if (!passesEmailRule(profile.email)) {
        return respond(errorReply(400, "Escribe un email válido"));
    }

    const RequestScope scope = scopeOf(api, req, respond);
    // A write: on several servers the registration bucket is a row of the database.
    onStorage(
        api, scope, {"registration.check", Access::Write},
        [&api, scope, profile, password, network = req.clientNetwork] {
            // Checked first to spare the cost of a hash; the insert still settles a race.
            if (api.accounts.findAccount(profile.email)) {
                return scope.respond(errorReply(409, "El correo ya está registrado"));
            }
            const auto wait = api.registrations.tryTake(network, RegistrationLimiter::Clock::now());
            if (wait.count() > 0) {
                return scope.respond(
                    retryLater(429, wait,
                               "Demasiados registros desde esta dirección; espere " +
                                   std::to_string(wait.count()) + " s"));
            }
            onHashing(api, scope, [&api, scope, profile, password] {
                const std::string hash = api.passwords.hash(password);
                onStorage(
                    api, scope, {"registration.store", Access::Write},
                    [&api, scope, profile, hash] { storeAccount(api, scope, profile, hash); });
            });
        });
}

struct Login {
    std::string email;
    std::string password;
    std::string network;  // the client's, as the throttles count it
};

// The last step of a login: the failure counted, or the session stored and its token given.
// The session is the last write, so a login cut off at the deadline leaves none.
void recordLogin(ApiContext& api, const RequestScope& scope, const Login& login,
                 const StoredAccount* accepted) {
    if (!accepted) {
        api.loginThrottle.recordFailure(login.email, login.network, LoginThrottle::Clock::now());
        return scope.respond(errorReply(401, kBadCredentials));
    }
    api.loginThrottle.recordSuccess(login.email, login.network);

    const auto now = epochMsNow();
    const auto lifetimeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(api.settings.tokenLifetime).count();
    const std::string token = newSessionToken();
    api.sessions.deleteExpiredSessions(now);
    api.sessions.createSession(sessionTokenDigest(token), accepted->id, now + lifetimeMs);

    Json user = userRecord(accepted->profile);
    user["token"] = token;
    Response res;
    replySuccess(res, 200, "user", Json::array({std::move(user)}), "Sesión iniciada");
    scope.respond(std::move(res));
}

// The password check, once the account is read: on the hashing pool.
void checkPassword(ApiContext& api, const RequestScope& scope, const Login& login,
                   const std::optional<StoredAccount>& account) {
    bool accepted = false;
    if (account) {
        accepted = api.passwords.verify(account->passwordHash, login.password);
    } else {
        api.passwords.verifyAgainstDecoy(login.password);
    }
    // At once, in memory: the client's next hashes wait behind those of clean clients.
    if (!accepted) api.hashing.markSuspect(login.network);
    onStorage(api, scope, {"login.record", Access::Write}, [&api, scope, login, account, accepted] {
        recordLogin(api, scope, login, accepted ? &*account : nullptr);
    });
}

// Checked on the storage queue, then hashed on the hashing pool, then recorded.
void logIn(ApiContext& api, const Request& req, const Responder& respond) {
    const auto form = parseJsonObject(req.body);
    if (!form) return respond(errorReply(400, "Se esperaba un objeto JSON"));
    const auto email = textField(*form, "email");
    const auto password = textField(*form, "password");
    if (!email || !password || email->empty() || password->empty()) {
        return respond(errorReply(400, "Escribe el correo y la contraseña"));
    }
    if (hasControlCharacter(*email)) {
        return respond(errorReply(400, controlCharacterProblem("email")));
    }
    if (email->size() > kMaxFieldBytes || password->size() > kMaxPasswordBytes) {
        return respond(errorReply(401, kBadCredentials));
    }

    const RequestScope scope = scopeOf(api, req, respond);
    onStorage(api, scope, {"login.check", Access::Read},
              [&api, scope, login = Login{*email, *password, req.clientNetwork}] {
                  // Decided before the request waits for a hashing slot, so refused guesses
                  // cost nothing.
                  const auto wait = api.loginThrottle.waitBeforeAttempt(
                      login.email, login.network, LoginThrottle::Clock::now());
                  if (wait.count() > 0) {
                      return scope.respond(retryLater(429, wait,
                                                      "Demasiados intentos fallidos; espere " +
                                                          std::to_string(wait.count()) +
                                                          " s antes de volver a intentarlo"));
                  }
                  onHashing(api, scope,
                            [&api, scope, login, account = api.accounts.findAccount(login.email)] {
                                checkPassword(api, scope, login, account);
                            });
              });
}

}  // namespace

void addAccountRoutes(Router& router, ApiContext& api) {
    router.postAsync("/registro", [&api](const Request& req, Responder respond) {
        registerAccount(api, req, respond);
    });
    router.postAsync("/login",
                     [&api](const Request& req, Responder respond) { logIn(api, req, respond); });
}

}  // namespace delivery

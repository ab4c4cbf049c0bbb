#include "api/account_routes.h"

#include <array>

#include "auth/email_rule.h"
#include "auth/session_tokens.h"
#include "http/failure_reply.h"
#include "http/json_reply.h"
#include "util/clock.h"

namespace delivery {

namespace {

// Generous for any real name or address, small enough to bound the work of one request.
constexpr size_t kMaxFieldBytes = 256;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr const char* kBadCredentials = "Correo o contraseña incorrectos";
constexpr int kBusyRetrySeconds = 2;

Response retryLater(int status, std::chrono::seconds wait, const std::string& mensaje) {
    Response res = errorReply(status, mensaje);
    res.headers.set("Retry-After", std::to_string(wait.count()));
    return res;
}

Response busy() {
    return retryLater(503, std::chrono::seconds(kBusyRetrySeconds),
                      "Servidor ocupado; vuelva a intentarlo en unos segundos");
}

// Queues work that hashes a password; when the queue is full the request is answered "busy".
template <typename Job>
void hashLater(ApiContext& api, const Request& req, const Responder& respond, Job job) {
    auto run = [respond, job = std::move(job), path = req.path]() mutable {
        try {
            respond(job());
        } catch (...) {
            respond(failureReply(std::current_exception(), path));
        }
    };
    if (!api.hashing.trySubmit(std::move(run))) respond(busy());
}

Json userRecord(const UserProfile& profile) {
    Json user = Json::object();
    user["email"] = profile.email;
    user["nombre"] = profile.nombre;
    user["apellido"] = profile.apellido;
    user["tel"] = profile.tel;
    return user;
}

// Why a required text field is unacceptable, or nullopt when it is fine.
std::optional<std::string> fieldProblem(const Json& form, const char* key, size_t maxBytes) {
    const auto value = textField(form, key);
    if (!value) return std::string("Falta el campo ") + key;
    if (value->empty()) return std::string("El campo ") + key + " está vacío";
    if (value->size() > maxBytes) return std::string("El campo ") + key + " es demasiado largo";
    return std::nullopt;
}

void registerAccount(ApiContext& api, const Request& req, const Responder& respond) {
    const auto form = parseJsonObject(req.body);
    if (!form) return respond(errorReply(400, "Se esperaba un objeto JSON"));

    constexpr std::array<const char*, 5> kFields = {"email", "password", "nombre", "apellido",
                                                    "tel"};
    for (const char* field : kFields) {
        const bool isPassword = std::string_view(field) == "password";
        const size_t maxBytes = isPassword ? kMaxPasswordBytes : kMaxFieldBytes;
        if (auto problem = fieldProblem(*form, field, maxBytes)) {
            return respond(errorReply(400, *problem));
        }
    }
    const std::string password = *textField(*form, "password");
    const UserProfile profile{*textField(*form, "email"), *textField(*form, "nombre"),
                              *textField(*form, "apellido"), *textField(*form, "tel")};
    if (!passesEmailRule(profile.email)) {
        return respond(errorReply(400, "Escribe un email válido"));
    }

    // Checked first to spare the cost of a hash; the insert below still settles a race.
    if (api.store.findAccount(profile.email)) {
        return respond(errorReply(409, "El correo ya está registrado"));
    }
    const auto wait =
        api.registrations.tryTake(req.clientAddress, RegistrationLimiter::Clock::now());
    if (wait.count() > 0) {
        return respond(retryLater(429, wait,
                                  "Demasiados registros desde esta dirección; espere " +
                                      std::to_string(wait.count()) + " s"));
    }
    hashLater(api, req, respond, [&api, profile, password] {
        const std::string hash = api.passwords.hash(password);
        // Committed durably before the reply: an acknowledged account survives a power cut.
        if (api.store.createAccount(profile, hash) == CreateAccountResult::EmailTaken) {
            return errorReply(409, "El correo ya está registrado");
        }
        Response res;
        replySuccess(res, 201, "user", Json::array({userRecord(profile)}),
                     "Usuario registrado correctamente");
        return res;
    });
}

// The password check and what follows it, on the hashing pool.
Response checkPassword(ApiContext& api, const std::string& email, const std::string& password,
                       const std::string& address) {
    const auto account = api.store.findAccount(email);
    bool accepted = false;
    if (account) {
        accepted = api.passwords.verify(account->passwordHash, password);
    } else {
        api.passwords.verifyAgainstDecoy(password);
    }
    if (!accepted) {
        api.loginThrottle.recordFailure(email, address, LoginThrottle::Clock::now());
        return errorReply(401, kBadCredentials);
    }
    api.loginThrottle.recordSuccess(email, address);

    const auto now = epochMsNow();
    const auto lifetimeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(api.settings.tokenLifetime).count();
    const std::string token = newSessionToken();
    api.store.deleteExpiredSessions(now);
    api.store.createSession(sessionTokenDigest(token), account->id, now + lifetimeMs);

    Json user = userRecord(account->profile);
    user["token"] = token;
    Response res;
    replySuccess(res, 200, "user", Json::array({std::move(user)}), "Sesión iniciada");
    return res;
}

void logIn(ApiContext& api, const Request& req, const Responder& respond) {
    const auto form = parseJsonObject(req.body);
    if (!form) return respond(errorReply(400, "Se esperaba un objeto JSON"));
    const auto email = textField(*form, "email");
    const auto password = textField(*form, "password");
    if (!email || !password || email->empty() || password->empty()) {
        return respond(errorReply(400, "Escribe el correo y la contraseña"));
    }
    if (email->size() > kMaxFieldBytes || password->size() > kMaxPasswordBytes) {
        return respond(errorReply(401, kBadCredentials));
    }

    // Decided before the request waits for a hashing slot, so refused guesses cost nothing.
    const auto wait =
        api.loginThrottle.waitBeforeAttempt(*email, req.clientAddress, LoginThrottle::Clock::now());
    if (wait.count() > 0) {
        return respond(retryLater(429, wait,
                                  "Demasiados intentos fallidos; espere " +
                                      std::to_string(wait.count()) +
                                      " s antes de volver a intentarlo"));
    }
    hashLater(api, req, respond,
              [&api, email = *email, password = *password, address = req.clientAddress] {
                  return checkPassword(api, email, password, address);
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

#include "api/account_routes.h"

#include <array>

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

void registerAccount(ApiContext& api, const httplib::Request& req, httplib::Response& res) {
    const auto form = parseJsonObject(req.body);
    if (!form) return replyError(res, 400, "Se esperaba un objeto JSON");

    constexpr std::array<const char*, 5> kFields = {"email", "password", "nombre", "apellido",
                                                    "tel"};
    for (const char* field : kFields) {
        const bool isPassword = std::string_view(field) == "password";
        const size_t maxBytes = isPassword ? kMaxPasswordBytes : kMaxFieldBytes;
        if (auto problem = fieldProblem(*form, field, maxBytes)) {
            return replyError(res, 400, *problem);
        }
    }
    const std::string password = *textField(*form, "password");
    const UserProfile profile{*textField(*form, "email"), *textField(*form, "nombre"),
                              *textField(*form, "apellido"), *textField(*form, "tel")};
    if (!passesEmailRule(profile.email)) return replyError(res, 400, "Escribe un email válido");

    // Checked first to spare the cost of a hash; the insert below still settles a race.
    if (api.store.findAccount(profile.email)) {
        return replyError(res, 409, "El correo ya está registrado");
    }
    const std::string hash = api.passwords.hash(password);
    if (api.store.createAccount(profile, hash) == CreateAccountResult::EmailTaken) {
        return replyError(res, 409, "El correo ya está registrado");
    }
    replySuccess(res, 201, "user", Json::array({userRecord(profile)}),
                 "Usuario registrado correctamente");
}

void logIn(ApiContext& api, const httplib::Request& req, httplib::Response& res) {
    const auto form = parseJsonObject(req.body);
    if (!form) return replyError(res, 400, "Se esperaba un objeto JSON");
    const auto email = textField(*form, "email");
    const auto password = textField(*form, "password");
    if (!email || !password || email->empty() || password->empty()) {
        return replyError(res, 400, "Escribe el correo y la contraseña");
    }
    if (email->size() > kMaxFieldBytes || password->size() > kMaxPasswordBytes) {
        return replyError(res, 401, kBadCredentials);
    }

    const auto wait = api.loginThrottle.waitBeforeAttempt(*email, LoginThrottle::Clock::now());
    if (wait.count() > 0) {
        res.set_header("Retry-After", std::to_string(wait.count()));
        return replyError(res, 429,
                          "Demasiados intentos fallidos; espere " + std::to_string(wait.count()) +
                              " s antes de volver a intentarlo");
    }

    const auto account = api.store.findAccount(*email);
    bool accepted = false;
    if (account) {
        accepted = api.passwords.verify(account->passwordHash, *password);
    } else {
        api.passwords.verifyAgainstDecoy(*password);
    }
    if (!accepted) {
        api.loginThrottle.recordFailure(*email, LoginThrottle::Clock::now());
        return replyError(res, 401, kBadCredentials);
    }
    api.loginThrottle.recordSuccess(*email);

    const auto now = epochMsNow();
    const auto lifetimeMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(api.settings.tokenLifetime).count();
    const std::string token = newSessionToken();
    api.store.deleteExpiredSessions(now);
    api.store.createSession(sessionTokenDigest(token), account->id, now + lifetimeMs);

    Json user = userRecord(account->profile);
    user["token"] = token;
    replySuccess(res, 200, "user", Json::array({std::move(user)}), "Sesión iniciada");
}

}  // namespace

void addAccountRoutes(httplib::Server& server, ApiContext& api) {
    server.Post("/registro", [&api](const httplib::Request& req, httplib::Response& res) {
        registerAccount(api, req, res);
    });
    server.Post("/login", [&api](const httplib::Request& req, httplib::Response& res) {
        logIn(api, req, res);
    });
}

}  // namespace delivery

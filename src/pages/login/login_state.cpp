/*
 * Builds the login form's two fields, marks the stored token as "vacio", and applies the record a
 * login answers with. Edits collect in formMap_, entrar() hands them to the controller, and the
 * controller's pending task goes to setTokenRoleId(), which fills token_ and then mensaje_, each
 * followed by changed().
 */
#include "login_state.h"

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/json/json_access.h"
#include "providers/service/service_call.h"
#include "providers/session/token_store.h"
#include "providers/trace/trace.h"
#include "utils/colors.h"
#include "utils/forms/email_rule.h"
#include "utils/forms/field_icons.h"

namespace delivery {
namespace {

QString textMember(const Json& record, const char* key) {
    const std::string* text = json::textAt(record, key);
    // The message names the key but not the value, so a token cannot end up in an error text.
    if (!text) {
        throw errors::TypeError(std::string("The login record holds no text under \"") + key +
                                "\"");
    }
    return json::qstr(*text);
}

// Touches only the store, which outlives every page, once it has started.
QCoro::Task<> storeVacio(service::ServiceEnv env) {
    co_await service::requireStore(env).write(QStringLiteral("vacio"));
}

}  // namespace

LoginState::LoginState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent), controller_(env), env_(env) {}

QWidget* LoginState::_fields() {
    const std::vector<forms::FieldEntry> entries{
        {"email",
         {QStringLiteral("Correo electrónico"), forms::envelopeIcon(MyColors::orange),
          forms::validateEmail, false, true}},
        {"password",
         {QStringLiteral("Contraseña"), forms::keyIcon(MyColors::orange),
          forms::requireText(QStringLiteral("Escribe la contraseña")), true, false}},
    };
    return forms::fieldColumn(
        entries, form_, this,
        [this](const std::string& key, const QString& text) { formMap_[key] = json::utf8(text); });
}

void LoginState::delToken() {
    // storeVacio() takes its environment by value, so the coroutine reads its own copy and not
    // this page's member. The empty callback leaves token_ as it is.
    async::startDetached(this, storeVacio(env_), [] {});
}

void LoginState::entrar() { setTokenRoleId(controller_.loginRes(formMap_)); }

void LoginState::setTokenRoleId(QCoro::Task<Json> pendingRecord) {
    async::startDetached(this, std::move(pendingRecord), [this](const Json& record) {
        // Same test the controller used to remove the entry, so both agree. With token_ "abc" and
        // a record whose token is null, token_ is cleared and announced here, then textMember()
        // throws below and mensaje_ keeps its text.
        if (removesStoredToken(record) && !token_.isEmpty()) {
            // Nothing of the refusal is shown, but no success either once its token is gone.
            token_.clear();
            Q_EMIT changed();
        }
        token_ = textMember(record, "token");
        Q_EMIT changed();
        mensaje_ = textMember(record, "mensaje");
        Q_EMIT changed();
        trace::devLog("login 39");
    });
}

}  // namespace delivery

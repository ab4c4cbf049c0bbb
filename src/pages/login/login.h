#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include "login_controller.h"
#include "providers/json/json.h"
#include "utils/components.h"
#include "utils/forms/form_field.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;

namespace delivery {

namespace session {
class TokenStore;
}

// The data of one login page and the operations it runs. Every change is followed by
// changed(), on which the page redraws what it shows.
class LoginState final : public QObject {
    Q_OBJECT
public:
    explicit LoginState(const service::ServiceEnv& env, QObject* parent = nullptr);

    // Each field's whole text under its key, keys in the order the user first typed into them.
    Json formMap = Json::object();
    // Token of the last accepted login on this page; the result block shows while it is set.
    QString token;
    forms::Form form;
    Components components;
    LoginController controller;
    service::ServiceEnv env;
    // Message of the last accepted login.
    QString mensaje;

    // Opening the page ends the earlier session: the stored token becomes "vacio".
    QCoro::Task<> delToken();
    // Applies the login record once it arrives: token first, then the message. A record
    // without a text token (a refused login) stops at the first step and changes nothing.
    void setTokenRoleId(QCoro::Task<Json> pendingRecord);

Q_SIGNALS:
    void changed();
};

// The page of the route "login": the e-mail and password form, the notice that brought the
// user here, and the server's message after an accepted login. The token is never shown.
class Login final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Login(const shell::PageContext& context, QWidget* parent = nullptr);

    const LoginState& state() const { return state_; }

private:
    QWidget* _fields();
    void submit();
    void rebuild();

    LoginState state_;
    std::optional<navigation::RouteArgs> args_;
    QLabel* noticeLine_ = nullptr;
    QLabel* resultBlock_ = nullptr;
};

}  // namespace delivery

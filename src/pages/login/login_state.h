#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include "login_controller.h"
#include "providers/json/json.h"
#include "providers/service/service_env.h"
#include "utils/components.h"
#include "utils/forms/form_field.h"

class QWidget;

namespace delivery {

// The data of one login page, the operations it runs and the builder of its fields. Every
// change is stored first and then announced with changed().
class LoginState final : public QObject {
    Q_OBJECT
public:
    explicit LoginState(const service::ServiceEnv& env, QObject* parent = nullptr);

    // Each field's whole text under its key, keys in the order the user first typed into them.
    const Json& formMap() const { return formMap_; }
    // Token of the last accepted login on this page, while the stored entry still holds one;
    // the result block shows while it is set.
    const QString& token() const { return token_; }
    // Message of the last accepted login.
    const QString& mensaje() const { return mensaje_; }
    const Components& components() const { return components_; }
    // The form handle: validates every field at once.
    forms::Form& form() { return form_; }

    // Builds the column of the two text fields; their edits go into `formMap`.
    QWidget* _fields();
    // Opening the page ends the earlier session: starts writing "vacio" as the stored token
    // and returns at once.
    void delToken();
    // "Entrar", once the form is valid: sends `formMap` and applies the record it answers with.
    // Returns at once.
    void entrar();
    // Applies the login record once it arrives: token first, then the message. A record
    // without a text token (a refused login) stops at the first step; when the stored entry
    // was removed for it, the result block of an earlier login goes too, since the session it
    // announced is gone. Returns at once.
    void setTokenRoleId(QCoro::Task<Json> pendingRecord);

Q_SIGNALS:
    void changed();

private:
    Json formMap_ = Json::object();
    QString token_;
    forms::Form form_;
    Components components_;
    LoginController controller_;
    service::ServiceEnv env_;
    QString mensaje_;
};

}  // namespace delivery

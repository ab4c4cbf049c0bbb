#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include "providers/json/json.h"
#include "registro_controller.h"
#include "utils/components.h"
#include "utils/forms/form_field.h"

class QWidget;

namespace delivery {

// The data of one registration page, the operations it runs and the builder of its fields.
// Every change is stored first and then announced with changed().
class RegistroState final : public QObject {
    Q_OBJECT
public:
    explicit RegistroState(const service::ServiceEnv& env, QObject* parent = nullptr);

    // Each field's whole text under its key, keys in the order the user first typed into them.
    const Json& formMap() const { return formMap_; }
    // The registration record of the last reply.
    const Json& userRegister() const { return userRegister_; }
    // Message of the last reply; the result block shows while it is not empty.
    const QString& mensaje() const { return mensaje_; }
    const Components& components() const { return components_; }
    // The form handle: validates every field at once.
    forms::Form& form() { return form_; }

    // Builds the column of the five text fields; their edits go into `formMap`.
    QWidget* _fields();
    // "Registro mongodb", once the form is valid: sends `formMap` and applies the record it
    // answers with. Returns at once.
    void registrar();
    // Applies the registration record once it arrives: the record first, then its message.
    // Returns at once.
    void setUserRegister(QCoro::Task<Json> pendingRecord);

Q_SIGNALS:
    void changed();

private:
    Json formMap_ = Json::object();
    Json userRegister_ = Json::object();
    forms::Form form_;
    Components components_;
    RegistroController controller_;
    QString mensaje_;
};

}  // namespace delivery

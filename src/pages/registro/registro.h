#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include "providers/json/json.h"
#include "registro_controller.h"
#include "utils/components.h"
#include "utils/forms/form_field.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;

namespace delivery {

// The data of one registration page and the operations it runs. Every change is followed by
// changed(), on which the page redraws what it shows.
class RegistroState final : public QObject {
    Q_OBJECT
public:
    explicit RegistroState(const service::ServiceEnv& env, QObject* parent = nullptr);

    // Each field's whole text under its key, keys in the order the user first typed into them.
    Json formMap = Json::object();
    // The registration record of the last reply.
    Json userRegister = Json::object();
    forms::Form form;
    Components components;
    RegistroController controller;
    // Message of the last reply; the result block shows while it is not empty.
    QString mensaje;

    // Applies the registration record once it arrives: the record first, then its message.
    void setUserRegister(QCoro::Task<Json> pendingRecord);

Q_SIGNALS:
    void changed();
};

// The text of the result block: the message, then the account data the server returned.
QString registroResultText(const QString& mensaje, const Json& userRegister);

// The page of the route "registro": the five-field form and what the server answered.
class Registro final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Registro(const shell::PageContext& context, QWidget* parent = nullptr);

    const RegistroState& state() const { return state_; }

private:
    QWidget* _fields();
    void submit();
    void rebuild();

    RegistroState state_;
    QLabel* resultBlock_ = nullptr;
};

}  // namespace delivery

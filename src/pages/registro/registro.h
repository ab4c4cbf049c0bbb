#pragma once

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QString>

#include "providers/json.h"
#include "registro_controller.h"
#include "utils/components.h"
#include "utils/form_field.h"
#include "utils/page_context.h"
#include "utils/page_frame.h"

class QLabel;

namespace delivery {

// The data of one registration page and the operations it runs. Every change is followed by
// changed(), on which the page redraws what it shows.
class RegistroState final : public QObject {
    Q_OBJECT
public:
    explicit RegistroState(const ServiceEnv& env, QObject* parent = nullptr);

    // Each field's whole text under its key, keys in the order the user first typed into them.
    Json formMap = Json::object();
    // The registration record of the last reply.
    Json userRegister = Json::object();
    Form form;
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
class Registro final : public PageFrame {
    Q_OBJECT
public:
    explicit Registro(const PageContext& context, QWidget* parent = nullptr);

    const RegistroState& state() const { return state_; }

private:
    QWidget* _fields();
    void submit();
    void rebuild();

    RegistroState state_;
    QLabel* resultBlock_ = nullptr;
};

}  // namespace delivery

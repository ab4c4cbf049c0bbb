/*
 * Gathers the edits of a five-field form into one JSON object, hands it to the controller and
 * stores the answer. The edit callback from _fields() fills formMap_, registrar() passes that
 * object on, and setUserRegister() takes the pending task and finishes later, once the record has
 * arrived.
 */
#include "registro_state.h"

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/json/json_access.h"
#include "providers/trace/trace.h"
#include "utils/colors.h"
#include "utils/forms/email_rule.h"
#include "utils/forms/field_icons.h"

namespace delivery {

RegistroState::RegistroState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent), controller_(env) {}

QWidget* RegistroState::_fields() {
    const QIcon envelope = forms::envelopeIcon(MyColors::orange);
    const QIcon key = forms::keyIcon(MyColors::orange);
    const std::vector<forms::FieldEntry> entries{
        {"email",
         {QStringLiteral("Correo electrónico"), envelope, forms::validateEmail, false, true}},
        {"password",
         {QStringLiteral("Contraseña"), key,
          forms::requireText(QStringLiteral("Escribe la contraseña")), true, false}},
        {"nombre",
         {QStringLiteral("Nombre"), key, forms::requireText(QStringLiteral("Escribe tu nombre")),
          false, false}},
        {"apellido",
         {QStringLiteral("Apellido"), key,
          forms::requireText(QStringLiteral("Escribe tu apellido")), false, false}},
        {"tel",
         {QStringLiteral("Teléfono"), key,
          forms::requireText(QStringLiteral("Escribe tu teléfono")), false, false}},
    };
    return forms::fieldColumn(entries, form_, this,
                              [this](const std::string& field, const QString& text) {
                                  // Overwrites the earlier text, so typing "An" and then "Ana"
                                  // under "nombre" leaves just "Ana". A field that was never
                                  // edited has no key here.
                                  formMap_[field] = json::utf8(text);
                              });
}

// Sends formMap_ as it stands and does not consult form_, so the caller validates first.
void RegistroState::registrar() { setUserRegister(controller_.registroRes(formMap_)); }

void RegistroState::setUserRegister(QCoro::Task<Json> pendingRecord) {
    // Passing this as the context drops a record that arrives after the object is gone, which
    // keeps the captured pointer valid.
    async::startDetached(this, std::move(pendingRecord), [this](Json record) {
        userRegister_ = std::move(record);
        Q_EMIT changed();
        const std::string* mensaje = json::textAt(userRegister_, "mensaje");
        // The throw ends in reportUncaught(). By then the new record is stored and announced,
        // while mensaje_ still holds its previous text.
        if (!mensaje) {
            throw errors::TypeError("The registration record holds no text under \"mensaje\"");
        }
        mensaje_ = json::qstr(*mensaje);
        Q_EMIT changed();
        trace::devLog("registro 43");
        trace::devLogValue(userRegister_);
    });
}

}  // namespace delivery

#include "providers/json/json_access.h"
#include "registro.h"

namespace delivery {
namespace {

// An entry of the record in text form; a missing one reads "null".
QString entryText(const Json& record, const char* key) {
    const Json* entry = json::member(record, key);
    return json::qstr(json::textForm(entry ? json::withoutSecrets(*entry) : Json(nullptr)));
}

}  // namespace

// Padded as recorded (docs/protocol.md, deliberate oddities).
QString registroResultText(const QString& mensaje, const Json& userRegister) {
    if (mensaje.isEmpty()) return QString();
    const QString lineStart = u'\n' + QString(30, u' ');
    return QString(14, u' ') + mensaje +  //
           lineStart + QStringLiteral("email: ") + entryText(userRegister, "email") + lineStart +
           QStringLiteral("nombre: ") + entryText(userRegister, "nombre") + lineStart +
           QStringLiteral("apellido: ") + entryText(userRegister, "apellido") + u'\n' +
           QString(7, u'\t') + QString(16, u' ') + QStringLiteral("tel: ") +
           entryText(userRegister, "tel") +  //
           u'\n' + QString(27, u' ') + u'\n' + QString(31, u' ') + u'\n' + QString(30, u' ') +
           u'\n' + QString(29, u' ');
}

}  // namespace delivery

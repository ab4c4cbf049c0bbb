#include "registro.h"

namespace delivery {
namespace {

// An entry of the record in text form; a missing one reads "null".
QString entryText(const Json& record, const char* key) {
    const auto it = record.find(key);
    return json::qstr(
        json::textForm(it != record.end() ? json::withoutSecrets(*it) : Json(nullptr)));
}

}  // namespace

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

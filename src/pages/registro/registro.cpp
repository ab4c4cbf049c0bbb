#include "registro.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/trace/trace.h"
#include "utils/chrome/styled_button.h"
#include "utils/colors.h"
#include "utils/forms/email_rule.h"
#include "utils/forms/field_icons.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"

namespace delivery {
namespace {

struct FieldEntry {
    const char* key;
    QString hint;
    forms::FieldValidator validator;
};

}  // namespace

RegistroState::RegistroState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent), controller(env) {}

void RegistroState::setUserRegister(QCoro::Task<Json> pendingRecord) {
    async::startDetached(this, std::move(pendingRecord), [this](Json record) {
        userRegister = std::move(record);
        Q_EMIT changed();
        const auto it = userRegister.find("mensaje");
        if (it == userRegister.end() || !it->is_string()) {
            throw errors::TypeError("The registration record holds no text under \"mensaje\"");
        }
        mensaje = json::qstr(it->get<std::string>());
        Q_EMIT changed();
        trace::devLog("registro 43");
        trace::devLogValue(userRegister);
    });
}

Registro::Registro(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services) {
    setHeader(state_.components.appbar(Components::appbarOptions(QStringLiteral("REGISTRO"))));
    setDrawer([context] { return Menu::getDrawer(context); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(_fields());
    column->addSpacing(20);
    column->addWidget(state_.components.buttonPage(Components::pageButtonOptions(
                          QStringLiteral("Registro mongodb"), [this] { submit(); })),
                      0, Qt::AlignHCenter);
    column->addSpacing(40);
    resultBlock_ = new QLabel;
    resultBlock_->setObjectName(QStringLiteral("resultBlock"));
    // Texts from the server are shown as they are, never interpreted as markup.
    resultBlock_->setTextFormat(Qt::PlainText);
    column->addWidget(resultBlock_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setBody(body);

    connect(&state_, &RegistroState::changed, this, &Registro::rebuild);
    rebuild();
}

QWidget* Registro::_fields() {
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    const FieldEntry entries[] = {
        {"email", QStringLiteral("Correo electrónico"), forms::validateEmail},
        {"password", QStringLiteral("Contraseña"),
         forms::requireText(QStringLiteral("Escribe la contraseña"))},
        {"nombre", QStringLiteral("Nombre"),
         forms::requireText(QStringLiteral("Escribe tu nombre"))},
        {"apellido", QStringLiteral("Apellido"),
         forms::requireText(QStringLiteral("Escribe tu apellido"))},
        {"tel", QStringLiteral("Teléfono"),
         forms::requireText(QStringLiteral("Escribe tu teléfono"))},
    };
    for (const FieldEntry& entry : entries) {
        const std::string key = entry.key;
        forms::FieldSpec setup{entry.hint,
                               key == "email" ? forms::envelopeIcon(MyColors::orange)
                                              : forms::keyIcon(MyColors::orange),
                               entry.validator, key == "password", key == "email"};
        auto* field = new forms::FormField(std::move(setup));
        field->setObjectName(QString::fromLatin1(entry.key));
        connect(field, &forms::FormField::edited, &state_,
                [this, key](const QString& text) { state_.formMap[key] = json::utf8(text); });
        state_.form.add(field);
        column->addWidget(field);
    }
    return fields;
}

void Registro::submit() {
    if (!state_.form.validate()) return;
    showNotice(QStringLiteral("Enviando datos"), 4000);
    // The developer sees what is sent, the password left out.
    trace::devLogValue(state_.formMap);
    state_.setUserRegister(state_.controller.registroRes(state_.formMap));
}

void Registro::rebuild() {
    resultBlock_->setText(registroResultText(state_.mensaje, state_.userRegister));
}

}  // namespace delivery

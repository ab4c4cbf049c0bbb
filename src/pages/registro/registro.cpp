#include "registro.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/trace/trace.h"
#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"

namespace delivery {

Registro::Registro(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services) {
    setHeader(state_.components().appbar(Components::appbarOptions(QStringLiteral("REGISTRO"))));
    setDrawer([context] { return Menu::getDrawer(context); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addWidget(state_._fields());
    column->addSpacing(20);
    column->addWidget(state_.components().buttonPage(Components::pageButtonOptions(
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

void Registro::submit() {
    if (!state_.form().validate()) return;
    showNotice(QStringLiteral("Enviando datos"), 4000);
    // The developer sees what is sent, the password left out.
    trace::devLogValue(state_.formMap());
    state_.registrar();
}

void Registro::rebuild() {
    resultBlock_->setText(registroResultText(state_.mensaje(), state_.userRegister()));
}

}  // namespace delivery

#include "login.h"

#include <QLabel>
#include <QVBoxLayout>

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/service/service_call.h"
#include "providers/session/token_store.h"
#include "providers/trace/trace.h"
#include "utils/chrome/styled_button.h"
#include "utils/colors.h"
#include "utils/forms/email_rule.h"
#include "utils/forms/field_icons.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"

namespace delivery {
namespace {

QString noticeFrom(const std::optional<navigation::RouteArgs>& args) {
    return args ? args->value(QStringLiteral("aviso")) : QString();
}

QString resultBlockText(const QString& token, const QString& mensaje) {
    if (token.isEmpty()) return QString();
    return QString(31, u' ') + QStringLiteral("mensaje: ") + mensaje + u'\n' + QString(31, u' ') +
           u'\n' + QString(30, u' ') + u'\n' + QString(29, u' ');
}

QLabel* plainLabel(const QString& objectName) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    // Texts from the server are shown as they are, never interpreted as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    return label;
}

QString textMember(const Json& record, const char* key) {
    const auto it = record.find(key);
    if (it == record.end() || !it->is_string()) {
        throw errors::TypeError(std::string("The login record holds no text under \"") + key +
                                "\"");
    }
    return json::qstr(it->get<std::string>());
}

}  // namespace

LoginState::LoginState(const service::ServiceEnv& services, QObject* parent)
    : QObject(parent), controller(services), env(services) {}

QCoro::Task<> LoginState::delToken() {
    co_await service::requireStore(env).write(QStringLiteral("vacio"));
}

void LoginState::setTokenRoleId(QCoro::Task<Json> pendingRecord) {
    async::startDetached(this, std::move(pendingRecord), [this](const Json& record) {
        token = textMember(record, "token");
        Q_EMIT changed();
        mensaje = textMember(record, "mensaje");
        Q_EMIT changed();
        trace::devLog("login 39");
    });
}

Login::Login(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services), args_(context.args) {
    async::startDetached(&state_, state_.delToken(), [] {});

    setHeader(state_.components.appbar(Components::appbarOptions(QStringLiteral("LOGIN"))));
    setDrawer([context] { return Menu::getDrawer(context); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(0);
    column->addSpacing(20);

    noticeLine_ = plainLabel(QStringLiteral("noticeLine"));
    QFont noticeFont = noticeLine_->font();
    noticeFont.setPixelSize(12);
    noticeFont.setWeight(QFont::Bold);
    noticeLine_->setFont(noticeFont);
    QPalette noticePalette = noticeLine_->palette();
    noticePalette.setColor(QPalette::WindowText, QColor::fromRgba(0xFF9D0909));
    noticeLine_->setPalette(noticePalette);
    column->addWidget(noticeLine_, 0, Qt::AlignHCenter);

    column->addWidget(_fields());
    column->addSpacing(20);
    column->addWidget(state_.components.buttonPage(Components::pageButtonOptions(
                          QStringLiteral("Entrar"), [this] { submit(); })),
                      0, Qt::AlignHCenter);
    auto* hintLine = plainLabel(QStringLiteral("hintLine"));
    hintLine->setText(context.env->settings.loginHintText);
    column->addWidget(hintLine, 0, Qt::AlignHCenter);
    resultBlock_ = plainLabel(QStringLiteral("resultBlock"));
    column->addWidget(resultBlock_, 0, Qt::AlignHCenter);
    column->addStretch(1);
    setBody(body);

    connect(&state_, &LoginState::changed, this, &Login::rebuild);
    rebuild();
}

QWidget* Login::_fields() {
    auto* fields = new QWidget;
    auto* column = new QVBoxLayout(fields);
    column->setContentsMargins(0, 0, 0, 0);
    struct Entry {
        const char* key;
        forms::FieldSpec setup;
    };
    const Entry entries[] = {
        {"email",
         {QStringLiteral("Correo electrónico"), forms::envelopeIcon(MyColors::orange),
          forms::validateEmail, false, true}},
        {"password",
         {QStringLiteral("Contraseña"), forms::keyIcon(MyColors::orange),
          forms::requireText(QStringLiteral("Escribe la contraseña")), true, false}},
    };
    for (const Entry& entry : entries) {
        auto* field = new forms::FormField(entry.setup);
        field->setObjectName(QString::fromLatin1(entry.key));
        const std::string key = entry.key;
        connect(field, &forms::FormField::edited, &state_,
                [this, key](const QString& text) { state_.formMap[key] = json::utf8(text); });
        state_.form.add(field);
        column->addWidget(field);
    }
    return fields;
}

void Login::submit() {
    if (!state_.form.validate()) return;
    showNotice(QStringLiteral("Enviando datos"), 4000);
    state_.setTokenRoleId(state_.controller.loginRes(state_.formMap));
}

void Login::rebuild() {
    noticeLine_->setText(noticeFrom(args_));
    resultBlock_->setText(resultBlockText(state_.token, state_.mensaje));
}

}  // namespace delivery

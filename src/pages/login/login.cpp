/*
 * Lays out the login form once and refreshes two labels from the page's state. Pressing the button
 * runs submit(), which validates the form and goes on to entrar(); when the LoginState emits
 * changed(), rebuild() rewrites the notice from the route's arguments and the result block from
 * the token and message. The labels must exist before the first rebuild(), which the constructor
 * calls itself.
 */
#include "login.h"

#include <QLabel>
#include <QVBoxLayout>

#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"

namespace delivery {
namespace {

QString noticeFrom(const std::optional<navigation::RouteArgs>& args) {
    return args ? args->value(QStringLiteral("aviso")) : QString();
}

// Padded as recorded (docs/protocol.md, deliberate oddities).
QString resultBlockText(const QString& token, const QString& mensaje) {
    // Without a token the block is empty, even when there is a message.
    if (token.isEmpty()) return QString();
    // Three line breaks give four lines: with the message "ok" the first has 31 + 9 + 2 = 42
    // characters, and the others are 31, 30 and 29 spaces.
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

}  // namespace

Login::Login(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services), args_(context.args) {
    state_.delToken();

    setHeader(state_.components().appbar(Components::appbarOptions(QStringLiteral("LOGIN"))));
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

    column->addWidget(state_._fields());
    column->addSpacing(20);
    column->addWidget(state_.components().buttonPage(Components::pageButtonOptions(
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

void Login::submit() {
    // A form that fails validation ends here, with no notice shown and entrar() not called.
    if (!state_.form().validate()) return;
    showNotice(QStringLiteral("Enviando datos"), 4000);
    state_.entrar();
}

void Login::rebuild() {
    // args_ is set only in the constructor, so each rebuild writes the same notice again; only the
    // result block can change.
    noticeLine_->setText(noticeFrom(args_));
    resultBlock_->setText(resultBlockText(state_.token(), state_.mensaje()));
}

}  // namespace delivery

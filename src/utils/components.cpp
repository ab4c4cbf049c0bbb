#include "components.h"

#include <QIcon>

#include "async_guard.h"
#include "colors.h"
#include "header_bar.h"
#include "styled_button.h"

namespace delivery {
namespace {

// The standard leading width of a toolbar when a caller does not give one.
constexpr qreal kStandardLeadingWidth = 56.0;

// Each press looks the action up in the options again, as the options map is the source.
// Options are checked before anything is built, so a bad map leaves nothing behind.
void checkPress(const Options& options) {
    requiredOption<VoidCallback>(options, QStringLiteral("onPressed"));
}

void connectPress(StyledButton* button, const Options& options) {
    QObject::connect(button, &StyledButton::clicked, button, [options] {
        runGuarded([&] { requiredOption<VoidCallback>(options, QStringLiteral("onPressed"))(); });
    });
}

}  // namespace

QWidget* Components::appbar(const Options& options) const {
    const auto title = requiredOption<QString>(options, QStringLiteral("title"));
    const auto icon = requiredOption<QIcon>(options, QStringLiteral("iconAppBar"));
    const auto leading = optionalOption<double>(options, QStringLiteral("leadingWidth"))
                             .value_or(kStandardLeadingWidth);
    return new HeaderBar(title, icon, qRound(leading));
}

StyledButton* Components::buttonPage(const Options& options) const {
    ButtonStyle style;
    style.label = optionalOption<StateColor>(options, QStringLiteral("textColor"))
                      .value_or(StateColor::all(QColor::fromRgba(0xFF000000)));
    style.fill = optionalOption<StateColor>(options, QStringLiteral("background"))
                     .value_or(StateColor::all(Qt::white));
    style.border = requiredOption<BorderSide>(options, QStringLiteral("borderColor"));
    const auto label = requiredOption<QString>(options, QStringLiteral("textButton"));
    checkPress(options);
    auto* button = new StyledButton(label, style);
    button->setObjectName(QStringLiteral("buttonPage"));
    connectPress(button, options);
    return button;
}

StyledButton* Components::buttonMenu(const Options& options) const {
    ButtonStyle style;
    style.fill = StateColor::all(QColor::fromRgba(0xFFFEC802));
    style.label = StateColor::all(QColor::fromRgba(0xFF060BA9));
    style.border.reset();
    style.padding = QMargins(20, 20, 20, 20);
    style.minimumSize = QSize(88, 36);
    style.radius = 5;
    const auto label = requiredOption<QString>(options, QStringLiteral("textButton"));
    checkPress(options);
    auto* button = new StyledButton(label, style);
    button->setObjectName(QStringLiteral("buttonMenu"));
    connectPress(button, options);
    return button;
}

Options Components::pageButtonOptions(const QString& label, VoidCallback onPressed) {
    return {
        {QStringLiteral("textButton"), label},
        {QStringLiteral("textColor"), QVariant::fromValue(StateColor::all(MyColors::blue))},
        {QStringLiteral("background"), QVariant::fromValue(StateColor::all(MyColors::light))},
        {QStringLiteral("borderColor"), QVariant::fromValue(BorderSide::solid(MyColors::red))},
        {QStringLiteral("onPressed"), QVariant::fromValue(std::move(onPressed))},
    };
}

Options Components::appbarOptions(const QString& title) {
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("leadingWidth"), kLeadingWidth},
        {QStringLiteral("iconAppBar"), QVariant::fromValue(menuIcon())},
    };
}

}  // namespace delivery

/*
 * Turns options maps, looked up by string key, into header bars and buttons. Both button builders
 * follow one order: read style and label, check the press action, then allocate, name and connect
 * the widget. The two static functions at the end produce maps for the builders, so a key or value
 * type changed on one side must change on the other too.
 */
#include "components.h"

#include <QIcon>

#include "colors.h"
#include "providers/async/async_guard.h"
#include "utils/chrome/header_bar.h"
#include "utils/chrome/styled_button.h"

namespace delivery {
namespace {

// The standard leading width of a toolbar when a caller does not give one.
constexpr qreal kStandardLeadingWidth = 56.0;

// Each press looks the action up in the options again, as the options map is the source.
// Options are checked before anything is built, so a bad map leaves nothing behind.
void checkPress(const chrome::Options& options) {
    // The value read is dropped; this lookup is made only for its failure.
    chrome::requiredOption<chrome::VoidCallback>(options, QStringLiteral("onPressed"));
}

// The lambda holds its own copy of the options, so the caller's map may be gone by the time of a
// press. With the button as context object, the connection ends when the button is destroyed. Both
// the lookup and the action run inside the guard.
void connectPress(chrome::StyledButton* button, const chrome::Options& options) {
    QObject::connect(button, &chrome::StyledButton::clicked, button, [options] {
        async::runGuarded([&] {
            chrome::requiredOption<chrome::VoidCallback>(options, QStringLiteral("onPressed"))();
        });
    });
}

}  // namespace

QWidget* Components::appbar(const chrome::Options& options) const {
    const auto title = chrome::requiredOption<QString>(options, QStringLiteral("title"));
    const auto icon = chrome::requiredOption<QIcon>(options, QStringLiteral("iconAppBar"));
    const auto leading = chrome::optionalOption<double>(options, QStringLiteral("leadingWidth"))
                             .value_or(kStandardLeadingWidth);
    // The bar takes a whole number of pixels, so a leading width of 79.5 becomes 80. No parent is
    // passed, so the caller has to place or delete the widget.
    return new chrome::HeaderBar(title, icon, qRound(leading));
}

chrome::StyledButton* Components::buttonPage(const chrome::Options& options) const {
    chrome::ButtonStyle style;
    // Without "textColor" and "background" the button is opaque black on white, in every state.
    style.label = chrome::optionalOption<chrome::StateColor>(options, QStringLiteral("textColor"))
                      .value_or(chrome::StateColor::all(QColor::fromRgba(0xFF000000)));
    style.fill = chrome::optionalOption<chrome::StateColor>(options, QStringLiteral("background"))
                     .value_or(chrome::StateColor::all(Qt::white));
    // Despite its key, this option holds a whole BorderSide, not just a colour.
    style.border =
        chrome::requiredOption<chrome::BorderSide>(options, QStringLiteral("borderColor"));
    const auto label = chrome::requiredOption<QString>(options, QStringLiteral("textButton"));
    checkPress(options);
    auto* button = new chrome::StyledButton(label, style);
    button->setObjectName(QStringLiteral("buttonPage"));
    connectPress(button, options);
    return button;
}

chrome::StyledButton* Components::buttonMenu(const chrome::Options& options) const {
    chrome::ButtonStyle style;
    // The look is set here and not read from the map: a "textColor" or "background" entry has no
    // effect on this button.
    style.fill = chrome::StateColor::all(QColor::fromRgba(0xFFFEC802));
    style.label = chrome::StateColor::all(QColor::fromRgba(0xFF060BA9));
    // No outline, which is why "borderColor" is not required here as it is for a page button.
    style.border.reset();
    style.padding = QMargins(20, 20, 20, 20);
    style.minimumSize = QSize(88, 36);
    style.radius = 5;
    const auto label = chrome::requiredOption<QString>(options, QStringLiteral("textButton"));
    checkPress(options);
    auto* button = new chrome::StyledButton(label, style);
    button->setObjectName(QStringLiteral("buttonMenu"));
    connectPress(button, options);
    return button;
}

chrome::Options Components::pageButtonOptions(const QString& label,
                                              chrome::VoidCallback onPressed) {
    // The custom types are wrapped with fromValue() as the very types buttonPage() asks for:
    // StateColor, BorderSide and VoidCallback.
    return {
        {QStringLiteral("textButton"), label},
        {QStringLiteral("textColor"), QVariant::fromValue(chrome::StateColor::all(MyColors::blue))},
        {QStringLiteral("background"),
         QVariant::fromValue(chrome::StateColor::all(MyColors::light))},
        {QStringLiteral("borderColor"),
         QVariant::fromValue(chrome::BorderSide::solid(MyColors::red))},
        {QStringLiteral("onPressed"), QVariant::fromValue(std::move(onPressed))},
    };
}

chrome::Options Components::appbarOptions(const QString& title) {
    // The width of 80 given here takes the place of the fallback of 56 in appbar().
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("leadingWidth"), kLeadingWidth},
        {QStringLiteral("iconAppBar"), QVariant::fromValue(chrome::menuIcon())},
    };
}

}  // namespace delivery

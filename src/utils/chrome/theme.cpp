/*
 * Applies name, locale, font and palette to the whole application, then installs the key filter
 * for buttons.
 */
#include "theme.h"

#include <QApplication>
#include <QPalette>

#include "keyboard.h"

namespace delivery::chrome {

QFont Theme::baseFont() {
    QFont font(fontFamily);
    font.setPixelSize(fontPixelSize);
    return font;
}

void Theme::apply(QApplication& app) {
    QApplication::setApplicationDisplayName(title);
    QLocale::setDefault(locale());
    app.setFont(baseFont());

    // Starts from the current palette, so the roles not set here keep their colours.
    QPalette palette = app.palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Highlight, primary());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, primary());
    app.setPalette(palette);

    // The filter is a child of the application, which deletes it and lets a repeated apply() find
    // it here.
    if (!app.findChild<EnterPressesButtons*>())
        app.installEventFilter(new EnterPressesButtons(&app));
}

}  // namespace delivery::chrome

/*
 * Builds the side drawer, a white panel with a centred column of buttons made from a fixed table
 * of labels and route names. Pressing a button pushes its route on the navigation context taken
 * from the page.
 */
#include "menu.h"

#include <QVBoxLayout>
#include <QWidget>
#include <array>

#include "components.h"
#include "utils/chrome/styled_button.h"
#include "utils/shell/page_context.h"

namespace delivery {

QWidget* Menu::getDrawer(const shell::PageContext& context) {
    struct Entry {
        const char* label;
        const char* route;
    };
    // Buttons appear in table order. The route is the name handed to pushNamed(), so it must match
    // a route known there.
    static constexpr std::array<Entry, 6> kEntries{{{"INICIO", "inicio"},
                                                    {"LOGIN", "login"},
                                                    {"PROVINCIAS", "provincias"},
                                                    {"REGISTRO", "registro"},
                                                    {"BUSCADOR", "buscador"},
                                                    {"IMAGES", "images"}}};

    auto* drawer = new QWidget;
    drawer->setObjectName(QStringLiteral("drawer"));
    drawer->setAccessibleName(QStringLiteral("drawer"));
    // A plain child widget does not paint its own background, so without this the white set below
    // would not show.
    drawer->setAutoFillBackground(true);
    QPalette pal = drawer->palette();
    pal.setColor(QPalette::Window, Qt::white);
    drawer->setPalette(pal);
    drawer->setFocusPolicy(Qt::NoFocus);

    // Equal free space above, between and below the buttons.
    auto* column = new QVBoxLayout(drawer);
    column->setSpacing(0);
    column->setContentsMargins(16, 0, 16, 0);
    // This stretch and the one after each button make seven equal shares for six buttons: 140
    // spare pixels give 20 each.
    column->addStretch(1);
    Components components;
    // The pointer is copied out so that the press handlers do not hold a reference to the page
    // context, which may be gone by then. The navigation object itself must still exist when a
    // button is pressed.
    navigation::NavigationContext* navigation = context.navigation;
    for (const Entry& entry : kEntries) {
        const QString route = QString::fromLatin1(entry.route);
        auto* button = components.buttonMenu({
            {QStringLiteral("textButton"), QString::fromLatin1(entry.label)},
            {QStringLiteral("onPressed"),
             QVariant::fromValue(
                 chrome::VoidCallback([navigation, route] { navigation->pushNamed(route); }))},
        });
        column->addWidget(button, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
    return drawer;
}

}  // namespace delivery

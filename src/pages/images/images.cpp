#include "images.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "image_list.h"
#include "picture_view.h"
#include "providers/async/async_guard.h"
#include "utils/chrome/styled_button.h"
#include "utils/chrome/theme.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"

namespace delivery {
namespace {

constexpr int kSectionSpacing = 16;
constexpr int kDropIntervalMs = 100;

// A raised button in the theme's standard look.
chrome::StyledButton* raisedButton(const QString& label, const QString& name,
                                   chrome::VoidCallback onPressed) {
    chrome::ButtonStyle style;
    style.fill = chrome::StateColor::all(chrome::Theme::primary());
    style.label = chrome::StateColor::all(Qt::white);
    style.padding = QMargins(16, 0, 16, 0);
    style.minimumSize = QSize(64, 36);
    style.radius = 4;
    auto* button = new chrome::StyledButton(label, style);
    button->setObjectName(name);
    QObject::connect(button, &chrome::StyledButton::clicked, button,
                     [onPressed = std::move(onPressed)] { async::runGuarded(onPressed); });
    return button;
}

QWidget* centered(QWidget* widget) {
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->addStretch(1);
    line->addWidget(widget);
    line->addStretch(1);
    auto* holder = new QWidget;
    holder->setLayout(line);
    return holder;
}

}  // namespace

Images::Images(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(*context.env) {
    setHeader(state_.components().appbar(Components::appbarOptions(QStringLiteral("IMAGES"))));
    setDrawer([context] { return Menu::getDrawer(context); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, kSectionSpacing);
    column->setSpacing(kSectionSpacing);
    list_ = state_.imagem();
    column->addWidget(list_);
    chosenSlot_ = new QWidget;
    auto* chosenLine = new QHBoxLayout(chosenSlot_);
    chosenLine->setContentsMargins(0, 0, 0, 0);
    chosenSlot_->hide();
    column->addWidget(chosenSlot_);
    column->addWidget(centered(raisedButton(QStringLiteral("Seleccionar Imagen"),
                                            QStringLiteral("seleccionarImagen"),
                                            [this] { state_.pickImage(); })));
    column->addWidget(
        centered(raisedButton(QStringLiteral("Subir Imagen"), QStringLiteral("subirImagen"),
                              [this] { state_.uploadImage(); })));
    column->addStretch(1);
    setBody(body);

    connect(&state_, &ImagesState::changed, this, &Images::rebuild);

    // The list makes the rows near what shows as soon as that moves, so that no row shows
    // blank while scrolling. Rows far out of sight go a moment later (every few frames while
    // scrolling goes on, not at every step); scrolling back makes them again, their pictures
    // from the shared cache.
    dropTimer_.setSingleShot(true);
    dropTimer_.setInterval(kDropIntervalMs);
    connect(scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &Images::showVisibleRows);
    connect(&dropTimer_, &QTimer::timeout, list_, &ImageList::dropFarRows);
    // The rows and the chosen image follow the size of the visible page.
    scrollArea()->viewport()->installEventFilter(this);
    afterFirstFrame([this] { state_.getImages(); });
}

void Images::showVisibleRows() {
    QWidget* viewport = scrollArea()->viewport();
    list_->setVisibleArea(QRect(list_->mapFrom(viewport, QPoint(0, 0)), viewport->size()));
    if (!dropTimer_.isActive()) dropTimer_.start();
}

void Images::rebuild() {
    list_->setNames(state_.images());
    if (state_.imageFile() && state_.choicesMade() != shownChoice_) {
        // Built at the first choice and kept for the next ones.
        if (!chosen_) {
            chosen_ = state_.chosenImage();
            static_cast<QHBoxLayout*>(chosenSlot_->layout())
                ->addWidget(chosen_, 0, Qt::AlignHCenter);
        }
        const QSize page = visiblePage();
        // Decoded no larger than the page can ever show it, on any screen; drawn smaller while
        // the page is smaller than the picture.
        chosen_->setFile(*state_.imageFile(), ImagesState::chosenImageBox(page));
        chosen_->setDisplayBound(page);
        chosen_->setAccessibleName(*state_.imageFile());
        shownChoice_ = state_.choicesMade();
        chosenSlot_->show();
    }
}

QSize Images::visiblePage() const {
    // Measured as if the scroll bar were shown, so the bound stays put when the bar comes and
    // goes (the picture's size would otherwise make it come and go).
    const QScrollBar* bar = scrollArea()->verticalScrollBar();
    QSize page = scrollArea()->viewport()->size();
    if (!bar->isVisible()) page.rwidth() -= bar->sizeHint().width();
    return page;
}

bool Images::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == scrollArea()->viewport()) {
        showVisibleRows();
        if (shownChoice_ > 0) chosen_->setDisplayBound(visiblePage());
    }
    return shell::PageFrame::eventFilter(watched, event);
}

}  // namespace delivery

#include "inicio.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "providers/async/async_guard.h"
#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"
#include "utils/widgets/column_section.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/literal_text.h"
#include "utils/widgets/spinner.h"

namespace delivery {
namespace {

constexpr int kGap = 20;
// Between the widgets of one block.
constexpr int kSpacing = 8;

// A column that holds a spinner, centred, until the list it stands for is built.
QWidget* areaWithSpinner(widgets::Spinner*& spinner, const QString& name) {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    spinner = new widgets::Spinner;
    spinner->setObjectName(name);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    return area;
}

// Puts the freshly built view, if any, in place of the old one.
void replaceView(QWidget* area, QWidget*& view, QWidget* fresh) {
    delete view;
    view = fresh;
    if (!view) return;
    area->layout()->addWidget(view);
    view->show();
}

}  // namespace

Inicio::Inicio(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(new InicioState(context.env->services, this)) {
    setHeader(state_->components().appbar(Components::appbarOptions(QStringLiteral("INICIO"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(buildBody());
    field_->setText(json::qstr(state_->busqueda()["doc"].get<std::string>()));
    connect(state_, &InicioState::changed, this, &Inicio::rebuild);

    navigation::NavigationContext* navigation = context.navigation;
    afterFirstFrame([this, navigation] {
        state_->controller().init(navigation);
        async::startDetached(state_, state_->controller().getStates(),
                             [this](Json estados) { state_->setEstados(std::move(estados)); });
    });
}

QWidget* Inicio::buildBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, kGap);
    column->setSpacing(0);
    QVBoxLayout* search = widgets::addSection(column, kSpacing);

    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("buscar"));
    field_->setAccessibleName(QStringLiteral("buscar"));
    auto* label = new widgets::FieldCaption(field_);
    label->setObjectName(QStringLiteral("buscarLabel"));
    label->setCaption(QStringLiteral("buscar"));
    connect(field_, &QLineEdit::textChanged, state_,
            [this](const QString& text) { state_->busquedaText = text; });
    search->addWidget(label);
    search->addWidget(field_);

    search->addWidget(state_->components().buttonPage(Components::pageButtonOptions(
                          QStringLiteral("BUSCAR"), [this] { state_->buscar(); })),
                      0, Qt::AlignHCenter);

    resultsArea_ = areaWithSpinner(resultsSpinner_, QStringLiteral("resultadosSpinner"));
    resultsArea_->setObjectName(QStringLiteral("resultadosArea"));
    search->addWidget(resultsArea_);
    column->addSpacing(kGap);
    QVBoxLayout* catalogue = widgets::addSection(column, kSpacing);
    statesArea_ = areaWithSpinner(statesSpinner_, QStringLiteral("estadosSpinner"));
    statesArea_->setObjectName(QStringLiteral("estadosArea"));
    catalogue->addWidget(statesArea_);

    auto* notice = new QLabel(QStringLiteral("BORRADO TOKEN DE STORAGE"));
    notice->setObjectName(QStringLiteral("borradoToken"));
    catalogue->addWidget(notice, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

void Inicio::rebuild() {
    if (state_->resultadosList() != shownResultados_) {
        shownResultados_ = state_->resultadosList();
        replaceView(resultsArea_, resultsView_,
                    shownResultados_->empty() ? nullptr : state_->resultado());
    }
    resultsSpinner_->setVisible(!resultsView_);

    if (state_->estadosList() != shownEstados_) {
        shownEstados_ = state_->estadosList();
        replaceView(statesArea_, statesView_,
                    shownEstados_->empty() ? nullptr : state_->listaProvincias());
    }
    statesSpinner_->setVisible(!statesView_);
}

}  // namespace delivery

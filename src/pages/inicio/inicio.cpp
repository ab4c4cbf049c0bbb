/*
 * Builds the home page's widgets once and then keeps them in step with an InicioState. Typed text
 * and the search button feed the state, and each changed() it emits leads to rebuild(), which
 * reads the results and the catalogue and shows either a list or its spinner. The body must be
 * built before the first rebuild(), which dereferences the spinners made there. Loading starts
 * only after the first frame, so the page begins with both spinners.
 */
#include "inicio.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "catalogue_model.h"
#include "town_results_model.h"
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

// A column that holds a spinner, centred, while its list is empty, and the list otherwise.
QWidget* listArea(const QString& name, widgets::Spinner*& spinner, const QString& spinnerName) {
    auto* area = new QWidget;
    area->setObjectName(name);
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    spinner = new widgets::Spinner;
    spinner->setObjectName(spinnerName);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    return area;
}

}  // namespace

Inicio::Inicio(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services) {
    setHeader(state_.components().appbar(Components::appbarOptions(QStringLiteral("INICIO"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(buildBody());
    field_->setText(json::qstr(state_.busqueda()["doc"].get<std::string>()));
    connect(&state_, &InicioState::changed, this, &Inicio::rebuild);
    rebuild();

    // The lambda runs later, when the context reference may no longer be valid, so it captures a
    // copy of the pointer.
    navigation::NavigationContext* navigation = context.navigation;
    afterFirstFrame([this, navigation] { state_.start(navigation); });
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
    // Typing only stores the text and emits no changed(); the filter runs when the button calls
    // buscar().
    connect(field_, &QLineEdit::textChanged, &state_, &InicioState::setBusquedaText);
    search->addWidget(label);
    search->addWidget(field_);

    search->addWidget(state_.components().buttonPage(Components::pageButtonOptions(
                          QStringLiteral("BUSCAR"), [this] { state_.buscar(); })),
                      0, Qt::AlignHCenter);

    resultsArea_ = listArea(QStringLiteral("resultadosArea"), resultsSpinner_,
                            QStringLiteral("resultadosSpinner"));
    search->addWidget(resultsArea_);
    column->addSpacing(kGap);
    QVBoxLayout* catalogue = widgets::addSection(column, kSpacing);
    statesArea_ =
        listArea(QStringLiteral("estadosArea"), statesSpinner_, QStringLiteral("estadosSpinner"));
    catalogue->addWidget(statesArea_);

    auto* notice = new QLabel(QStringLiteral("BORRADO TOKEN DE STORAGE"));
    notice->setObjectName(QStringLiteral("borradoToken"));
    catalogue->addWidget(notice, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return body;
}

void Inicio::rebuild() {
    // Each list's view is built when its list first has entries and stays from then on.
    const bool noResults = state_.townsFound()->matches.empty();
    if (!noResults && !resultsView_) {
        resultsView_ = state_.resultado();
        // The cast holds because resultado() gives its view a TownResultsModel. That model already
        // shares the current results, so the comparison below finds them equal on this first pass.
        resultsModel_ = static_cast<TownResultsModel*>(resultsView_->model());
        resultsArea_->layout()->addWidget(resultsView_);
    }
    if (resultsView_) {
        // buscar() emits changed() before and after it filters. Comparing pointers keeps the first
        // one from resetting the model, while the second brings a new object even for a repeated
        // query.
        if (resultsModel_->results() != state_.townsFound()) {
            resultsModel_->setResults(state_.townsFound());
        }
        resultsView_->setVisible(!noResults);
    }
    // A search without matches after one with 12 hides the view, hands the model the empty results
    // and shows the spinner again.
    resultsSpinner_->setVisible(noResults);

    const bool noStates = state_.estados().empty();
    if (!noStates && !statesView_) {
        statesView_ = state_.listaProvincias();
        statesModel_ = static_cast<CatalogueModel*>(statesView_->model());
        statesArea_->layout()->addWidget(statesView_);
    }
    if (statesView_) {
        // Searches emit changed() too; this check leaves the tree's model alone unless the
        // catalogue itself differs.
        if (!statesModel_->states().sameAs(state_.estados())) {
            statesModel_->setStates(state_.estados());
        }
        statesView_->setVisible(!noStates);
    }
    statesSpinner_->setVisible(noStates);
}

}  // namespace delivery

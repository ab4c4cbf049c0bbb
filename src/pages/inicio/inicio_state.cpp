#include "inicio_state.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "catalogue_model.h"
#include "providers/async/async_guard.h"
#include "providers/json/json_access.h"
#include "providers/trace/trace.h"
#include "town_results_model.h"
#include "utils/widgets/full_height_views.h"

namespace delivery {
namespace {

// The trace line of a search, as the text form of its rows, written straight from the
// catalogue into one string: the line runs to thousands of rows. Rows come in catalogue order,
// state by state, so each state's "nombre" is looked at once. A state whose "nombre" is a
// record (it might hold a secret to leave out) sends the line the general way.
void traceResults(const TownResults& found) {
    static constexpr std::string_view kProvincia = "{provincia: ";
    static constexpr std::string_view kMunicipio = ", municipio: ";
    static constexpr std::size_t kTypicalRow = 48;
    std::string line;
    line.reserve(2 + found.matches.size() * kTypicalRow);
    line += '[';
    std::optional<std::uint32_t> state;
    std::string renderedState;
    std::string_view stateText;
    for (const TownMatch& m : found.matches) {
        if (m.state != state) {
            state = m.state;
            const json::Ref nombre = found.stateName(m);
            if (nombre.isStructured()) {
                trace::value(resultRows(found));
                return;
            }
            if (const std::optional<std::string_view> text = nombre.text()) {
                stateText = *text;
            } else {
                renderedState = json::textForm(nombre.toJson());
                stateText = renderedState;
            }
        }
        if (line.size() > 1) line += ", ";
        line += kProvincia;
        line += stateText;
        line += kMunicipio;
        line += found.townName(m);
        line += '}';
    }
    line += ']';
    trace::line(std::move(line));
}

}  // namespace

InicioState::InicioState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      busqueda_(Json{{"doc", ""}}),
      found_(std::make_shared<const TownResults>()) {}

void InicioState::start(navigation::NavigationContext* context) {
    controller_.init(context);
    async::startDetached(this, controller_.getStates(),
                         [this](json::Document estados) { setEstados(std::move(estados)); });
}

void InicioState::setEstados(json::Document estados) {
    estados_ = std::move(estados);
    startIndexing();
    Q_EMIT changed();
}

void InicioState::startIndexing() {
    std::promise<std::shared_ptr<const TownIndex>> made;
    townIndex_ = made.get_future().share();
    indexer_ =
        std::jthread([made = std::move(made), estados = estados_](std::stop_token stop) mutable {
            try {
                made.set_value(std::make_shared<const TownIndex>(std::move(estados), stop));
            } catch (...) {
                made.set_exception(std::current_exception());
            }
        });
}

void InicioState::buscar() {
    busqueda_["doc"] = json::utf8(busquedaText_);
    Q_EMIT changed();
    buscarEnEstados(json::qstr(busqueda_["doc"].get<std::string>()));
}

void InicioState::buscarEnEstados(const QString& query) {
    if (!townIndex_.valid()) startIndexing();
    // Throws here, before anything changes, when the catalogue is malformed.
    const std::shared_ptr<const TownIndex> index = townIndex_.get();
    found_ = std::make_shared<const TownResults>(TownResults{index, index->find(query)});
    resultados_.reset();
    Q_EMIT changed();
    traceResults(*found_);
}

const Json& InicioState::resultados() const {
    if (!resultados_) resultados_ = std::make_shared<const Json>(resultRows(*found_));
    return *resultados_;
}

widgets::FullHeightTreeView* InicioState::listaProvincias() const {
    auto* view = new widgets::FullHeightTreeView;
    view->setObjectName(QStringLiteral("estados"));
    view->setAccessibleName(QStringLiteral("provincias"));
    auto* model = new CatalogueModel(view);
    model->setStates(estados_);
    view->setModel(model);
    // A press anywhere on a state's row opens or closes it, not only on its arrow.
    view->setExpandsOnDoubleClick(false);
    QObject::connect(view, &QTreeView::clicked, view, [view](const QModelIndex& index) {
        if (!index.parent().isValid()) view->setExpanded(index, !view->isExpanded(index));
    });
    return view;
}

widgets::FullHeightListView* InicioState::resultado() {
    auto* view = new widgets::FullHeightListView;
    view->setObjectName(QStringLiteral("resultados"));
    view->setAccessibleName(QStringLiteral("resultados"));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    auto* model = new TownResultsModel(view);
    model->setResults(found_);
    view->setModel(model);
    return view;
}

}  // namespace delivery

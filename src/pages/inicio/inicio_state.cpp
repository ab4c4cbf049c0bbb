#include "inicio_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <algorithm>
#include <utility>

#include "catalogue_model.h"
#include "providers/async/async_guard.h"
#include "providers/json/json_access.h"
#include "providers/trace/trace.h"
#include "town_results_model.h"
#include "utils/widgets/full_height_views.h"

namespace delivery {
namespace {

// Posted at the low priority of paint requests, after the one the results made: it arrives
// once they are painted.
const QEvent::Type kTraceResults = static_cast<QEvent::Type>(QEvent::registerEventType());

std::shared_ptr<const Json> emptyList() { return std::make_shared<const Json>(Json::array()); }

// The trace line of a search, as the text form of its rows. Rows whose values are all plain
// (always so unless a state's "nombre" is itself a record) hold no secrets to leave out, and
// their line is written straight from the catalogue.
void traceResults(const TownResults& found) {
    const bool plain =
        std::none_of(found.matches.begin(), found.matches.end(),
                     [&](const TownMatch& m) { return found.stateName(m).is_structured(); });
    if (!plain) {
        trace::value(resultRows(found));
        return;
    }
    std::string line = "[";
    for (const TownMatch& m : found.matches) {
        if (line.size() > 1) line += ", ";
        const Json& provincia = found.stateName(m);
        line += "{provincia: ";
        line += provincia.is_string() ? provincia.get_ref<const std::string&>()
                                      : json::textForm(provincia);
        line += ", municipio: ";
        line += found.townName(m);
        line += '}';
    }
    line += ']';
    trace::line(line);
}

std::shared_future<std::shared_ptr<const TownIndex>> indexTowns(
    std::shared_ptr<const Json> estados) {
    return std::async(std::launch::async,
                      [estados = std::move(estados)] {
                          return std::make_shared<const TownIndex>(*estados);
                      })
        .share();
}

}  // namespace

InicioState::InicioState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      estados_(emptyList()),
      busqueda_(Json{{"doc", ""}}),
      found_(std::make_shared<const TownResults>(TownResults{estados_, {}})) {}

InicioState::~InicioState() { writePendingTrace(); }

void InicioState::start(navigation::NavigationContext* context) {
    controller_.init(context);
    async::startDetached(this, controller_.getStates(),
                         [this](Json estados) { setEstados(std::move(estados)); });
}

void InicioState::setEstados(Json estados) {
    estados_ = std::make_shared<const Json>(std::move(estados));
    townIndex_ = indexTowns(estados_);
    Q_EMIT changed();
}

void InicioState::buscar() {
    busqueda_["doc"] = json::utf8(busquedaText_);
    Q_EMIT changed();
    buscarEnEstados(json::qstr(busqueda_["doc"].get<std::string>()));
}

void InicioState::buscarEnEstados(const QString& query) {
    if (!townIndex_.valid()) townIndex_ = indexTowns(estados_);
    // Throws here, before anything changes, when the catalogue is malformed.
    const std::shared_ptr<const TownIndex> index = townIndex_.get();
    found_ = std::make_shared<const TownResults>(TownResults{estados_, index->find(query)});
    resultados_.reset();
    Q_EMIT changed();
    writePendingTrace();  // the previous search's line comes first
    untraced_ = found_;
    QCoreApplication::postEvent(this, new QEvent(kTraceResults), Qt::LowEventPriority);
}

const Json& InicioState::resultados() const {
    if (!resultados_) resultados_ = std::make_shared<const Json>(resultRows(*found_));
    return *resultados_;
}

void InicioState::customEvent(QEvent* event) {
    if (event->type() == kTraceResults) writePendingTrace();
}

void InicioState::writePendingTrace() {
    if (const std::shared_ptr<const TownResults> found = std::exchange(untraced_, nullptr)) {
        traceResults(*found);
    }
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

widgets::FullHeightListView* InicioState::resultado() const {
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

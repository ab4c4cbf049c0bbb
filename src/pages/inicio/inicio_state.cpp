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

// Posted from the results' first paint, so that the line (thousands of rows long) is built
// once they are on screen.
const QEvent::Type kTraceResults = static_cast<QEvent::Type>(QEvent::registerEventType());
// How long a search's line waits for its results to be painted.
constexpr int kTraceDeadlineMs = 500;

// The trace line of a search, as the text form of its rows. Rows whose values are all plain
// (always so unless a state's "nombre" is itself a record) hold no secrets to leave out, and
// their line is written straight from the catalogue.
void traceResults(const TownResults& found) {
    const bool plain =
        std::none_of(found.matches.begin(), found.matches.end(),
                     [&](const TownMatch& m) { return found.stateName(m).isStructured(); });
    if (!plain) {
        trace::value(resultRows(found));
        return;
    }
    std::string line = "[";
    for (const TownMatch& m : found.matches) {
        if (line.size() > 1) line += ", ";
        const json::Ref provincia = found.stateName(m);
        line += "{provincia: ";
        if (const std::optional<std::string_view> text = provincia.text()) {
            line += *text;
        } else {
            line += json::textForm(provincia.toJson());
        }
        line += ", municipio: ";
        line += found.townName(m);
        line += '}';
    }
    line += ']';
    trace::line(line);
}

}  // namespace

InicioState::InicioState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      busqueda_(Json{{"doc", ""}}),
      found_(std::make_shared<const TownResults>()) {
    traceDeadline_.setSingleShot(true);
    traceDeadline_.setInterval(kTraceDeadlineMs);
    connect(&traceDeadline_, &QTimer::timeout, this, &InicioState::writePendingTrace);
}

InicioState::~InicioState() { writePendingTrace(); }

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
    writePendingTrace();  // the previous search's line comes first
    untraced_ = found_;
    if (found_->matches.empty()) {
        // No list to paint: the line is short and goes out as soon as the page has changed.
        QCoreApplication::postEvent(this, new QEvent(kTraceResults), Qt::LowEventPriority);
    } else {
        traceDeadline_.start();
    }
}

const Json& InicioState::resultados() const {
    if (!resultados_) resultados_ = std::make_shared<const Json>(resultRows(*found_));
    return *resultados_;
}

void InicioState::customEvent(QEvent* event) {
    if (event->type() == kTraceResults) writePendingTrace();
}

bool InicioState::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && untraced_ && traceDeadline_.isActive()) {
        traceDeadline_.stop();
        QCoreApplication::postEvent(this, new QEvent(kTraceResults), Qt::LowEventPriority);
    }
    return QObject::eventFilter(watched, event);
}

void InicioState::writePendingTrace() {
    traceDeadline_.stop();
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

widgets::FullHeightListView* InicioState::resultado() {
    auto* view = new widgets::FullHeightListView;
    view->setObjectName(QStringLiteral("resultados"));
    view->setAccessibleName(QStringLiteral("resultados"));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    auto* model = new TownResultsModel(view);
    model->setResults(found_);
    view->setModel(model);
    view->viewport()->installEventFilter(this);
    return view;
}

}  // namespace delivery

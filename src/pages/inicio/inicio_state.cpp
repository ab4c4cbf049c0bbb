#include "inicio_state.h"

#include <algorithm>

#include "catalogue_model.h"
#include "providers/async/async_guard.h"
#include "providers/json/json_access.h"
#include "providers/trace/trace.h"
#include "town_filter.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/record_list_model.h"

namespace delivery {
namespace {

std::shared_ptr<const Json> emptyList() { return std::make_shared<const Json>(Json::array()); }

// "provincia : municipio", when both are texts.
std::optional<QString> resultRowText(const Json& row) {
    const std::string* provincia = json::textAt(row, "provincia");
    const std::string* municipio = json::textAt(row, "municipio");
    if (!provincia || !municipio) return std::nullopt;
    return json::qstr(*provincia) + QStringLiteral(" : ") + json::qstr(*municipio);
}

// The trace line of a search. Rows whose values are all plain (always so unless a state's
// "nombre" is itself a record) hold no secrets to leave out, which spares copying thousands of
// rows before writing them.
void traceResults(const Json& rows) {
    const bool plain = std::all_of(rows.begin(), rows.end(), [](const Json& row) {
        return std::none_of(row.begin(), row.end(),
                            [](const Json& v) { return v.is_structured(); });
    });
    if (plain) {
        trace::line(json::textForm(rows));
    } else {
        trace::value(rows);
    }
}

}  // namespace

InicioState::InicioState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      estados_(emptyList()),
      busqueda_(Json{{"doc", ""}}),
      resultados_(emptyList()) {}

void InicioState::start(navigation::NavigationContext* context) {
    controller_.init(context);
    async::startDetached(this, controller_.getStates(),
                         [this](Json estados) { setEstados(std::move(estados)); });
}

void InicioState::setEstados(Json estados) {
    estados_ = std::make_shared<const Json>(std::move(estados));
    Q_EMIT changed();
}

void InicioState::buscar() {
    busqueda_["doc"] = json::utf8(busquedaText_);
    Q_EMIT changed();
    buscarEnEstados(json::qstr(busqueda_["doc"].get<std::string>()));
}

void InicioState::buscarEnEstados(const QString& query) {
    resultados_ = std::make_shared<const Json>(findTowns(*estados_, query));
    Q_EMIT changed();
    traceResults(*resultados_);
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
    auto* model = new widgets::RecordListModel(resultRowText, view);
    model->setRecords(resultados_);
    view->setModel(model);
    return view;
}

}  // namespace delivery

#include "provincias_state.h"

#include "providers/async/async_guard.h"
#include "providers/errors/errors.h"
#include "providers/json/json_access.h"
#include "providers/trace/trace.h"
#include "record_selector.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/record_list_model.h"

namespace delivery {
namespace {

std::shared_ptr<const Json> emptyList() { return std::make_shared<const Json>(Json::array()); }

}  // namespace

ProvinciasState::ProvinciasState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      provincias_(emptyList()),
      municipios_(emptyList()),
      provinciaActual_(Json{{"co_provincia", ""}, {"nombre", ""}}) {}

void ProvinciasState::start(navigation::NavigationContext* context) { controller_.init(context); }

void ProvinciasState::getProvincias() {
    async::startDetached(this, controller_.getProvincias(), [this](Json provincias) {
        trace::line("provincias recibidas");
        trace::value(provincias);
        provincias_ = std::make_shared<const Json>(std::move(provincias));
        Q_EMIT changed();
    });
}

void ProvinciasState::elegirProvincia(const Json& code) {
    provinciaSeleccionada_ = json::textForm(code);
    Json nombre;
    for (const Json& record : *provincias_) {
        if (json::valueAt(record, "co_provincia") == code) {
            nombre = json::valueAt(record, "nombre");
            break;
        }
    }
    provinciaActual_ = Json::object();
    provinciaActual_["co_provincia"] = provinciaSeleccionada_;
    provinciaActual_["nombre"] = std::move(nombre);
    Q_EMIT changed();

    Json query = Json::object();
    query["co_provincia"] = provinciaSeleccionada_;
    async::startDetached(this, controller_.municipiosRes(std::move(query)),
                         [this](Json municipios) { setMunicipios(std::move(municipios)); });
}

void ProvinciasState::setMunicipios(Json municipios) {
    municipios_ = std::make_shared<const Json>(std::move(municipios));
    if (municipios_->empty()) {
        municipioSeleccionado_.clear();
    } else {
        const Json first = json::valueAt(municipios_->front(), "co_municipio");
        if (!first.is_string()) {
            Q_EMIT changed();
            throw errors::TypeError("The first municipality's \"co_municipio\" is not a text");
        }
        municipioSeleccionado_ = first.get<std::string>();
    }
    Q_EMIT changed();
}

void ProvinciasState::elegirMunicipio(const Json& code) {
    trace::value(code);
    municipioSeleccionado_ = json::textForm(code);
    Q_EMIT changed();
}

void ProvinciasState::actualizarProvincia() {
    provinciaActual_["nombre"] = json::utf8(nombreText_);
    Q_EMIT changed();
    // Neither the answer nor a failure changes the page.
    async::startDetached(this, controller_.actualizarProvincia(provinciaActual_),
                         [](const Json&) {});
}

RecordSelector* ProvinciasState::dropdownProvincias() {
    auto* selector = new RecordSelector("co_provincia", QStringLiteral("provinciaSelector"),
                                        QStringLiteral("elija una provincia"),
                                        [this](const Json& code) { elegirProvincia(code); });
    selector->setRecords(provincias_, provinciaSeleccionada_);
    return selector;
}

RecordSelector* ProvinciasState::dropdownMunicipios() {
    auto* selector = new RecordSelector("co_municipio", QStringLiteral("municipioSelector"),
                                        QStringLiteral("elija un municipio"),
                                        [this](const Json& code) { elegirMunicipio(code); });
    selector->setRecords(municipios_, municipioSeleccionado_);
    return selector;
}

widgets::FullHeightListView* ProvinciasState::listaProvincias() const {
    auto* view = new widgets::FullHeightListView;
    view->setObjectName(QStringLiteral("listaProvincias"));
    view->setAccessibleName(QStringLiteral("provincias"));
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::NoFocus);
    auto* model = new widgets::RecordListModel(widgets::nombreOf, view);
    model->setRecords(provincias_);
    view->setModel(model);
    return view;
}

}  // namespace delivery

#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "provincias_controller.h"
#include "utils/components.h"

namespace delivery {

class RecordSelector;
namespace navigation {
class NavigationContext;
}
namespace widgets {
class FullHeightListView;
}

// The data of one provinces page, what the page does with it and the builders of its selectors
// and list. Every change is stored first and then announced with changed(). Codes are kept as
// texts and compared with the records' codes as JSON values, so a numeric code never equals one.
class ProvinciasState final : public QObject {
    Q_OBJECT
public:
    explicit ProvinciasState(const service::ServiceEnv& env, QObject* parent = nullptr);

    const Components& components() const { return components_; }

    const Json& provincias() const { return *provincias_; }
    const std::shared_ptr<const Json>& provinciasList() const { return provincias_; }
    const Json& municipios() const { return *municipios_; }
    const std::shared_ptr<const Json>& municipiosList() const { return municipios_; }
    const std::string& provinciaSeleccionada() const { return provinciaSeleccionada_; }
    const std::string& municipioSeleccionado() const { return municipioSeleccionado_; }
    // {"co_provincia", "nombre"}: the province being edited.
    const Json& provinciaActual() const { return provinciaActual_; }
    // What the user has typed in the name field so far.
    const QString& nombreText() const { return nombreText_; }

    // After the first frame: hands the page's navigation context to the controller.
    void start(navigation::NavigationContext* context);
    void setNombreText(const QString& text) { nombreText_ = text; }
    // Starts loading the provinces and returns at once; the list replaces `provincias` only.
    void getProvincias();
    // The province selector chose the entry whose code is `code`, as its record carries it:
    // marks it, makes it the province being edited and starts loading its municipalities.
    void elegirProvincia(const Json& code);
    // The municipality selector chose `code`: marks it; nothing is sent.
    void elegirMunicipio(const Json& code);
    // The update button: the typed name becomes the edited province's name, which is sent.
    void actualizarProvincia();

    // Builds the province selector over `provincias`.
    RecordSelector* dropdownProvincias();
    // Builds the municipality selector over `municipios`.
    RecordSelector* dropdownMunicipios();
    // Builds the list of province names over `provincias`.
    widgets::FullHeightListView* listaProvincias() const;

Q_SIGNALS:
    void changed();

private:
    void setMunicipios(Json municipios);

    Components components_;
    ProvinciasController controller_;
    std::shared_ptr<const Json> provincias_;
    std::shared_ptr<const Json> municipios_;
    std::string provinciaSeleccionada_ = "01";
    std::string municipioSeleccionado_ = "001";
    Json provinciaActual_;
    QString nombreText_;
};

}  // namespace delivery

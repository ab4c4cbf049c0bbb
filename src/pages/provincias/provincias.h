#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "provincias_controller.h"
#include "record_selector.h"
#include "utils/components.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace delivery {

namespace widgets {
class FieldCaption;
class FullHeightListView;
}

// The data of one provinces page and what the page does with it. Every change is stored first
// and then announced with changed(), on which the page rebuilds. Codes are kept as texts and
// compared with the records' codes as JSON values, so a numeric code never equals one.
class ProvinciasState final : public QObject {
    Q_OBJECT
public:
    explicit ProvinciasState(const service::ServiceEnv& env, QObject* parent = nullptr);

    const Components& components() const { return components_; }
    ProvinciasController& controller() { return controller_; }

    const Json& provincias() const { return *provincias_; }
    const std::shared_ptr<const Json>& provinciasList() const { return provincias_; }
    const Json& municipios() const { return *municipios_; }
    const std::shared_ptr<const Json>& municipiosList() const { return municipios_; }
    const std::string& provinciaSeleccionada() const { return provinciaSeleccionada_; }
    const std::string& municipioSeleccionado() const { return municipioSeleccionado_; }
    // {"co_provincia", "nombre"}: the province being edited.
    const Json& provinciaActual() const { return provinciaActual_; }
    // What the user has typed in the name field so far.
    QString nombreText;

    // Starts loading the provinces and returns at once; the list replaces `provincias` only.
    void getProvincias();
    // The province selector chose the entry whose code is `code`, as its record carries it:
    // marks it, makes it the province being edited and loads its municipalities.
    void elegirProvincia(const Json& code);
    // The municipality selector chose `code`: marks it; nothing is sent.
    void elegirMunicipio(const Json& code);
    // The update button: the typed name becomes the edited province's name, which is sent.
    void actualizarProvincia();

    // Builds the province selector, or a placeholder when a record cannot be shown.
    QWidget* dropdownProvincias();
    // Builds the municipality selector, or a placeholder when a record cannot be shown.
    QWidget* dropdownMunicipios();
    // What the two selectors are built from.
    SelectorSpec provinceSelector();
    SelectorSpec municipalitySelector();
    // Builds the list of province names.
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
};

// The page of the route "provincias": loads the provinces on request, picks a province and one
// of its municipalities, lists the provinces and renames the chosen one on the server.
class Provincias final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Provincias(const shell::PageContext& context, QWidget* parent = nullptr);

    ProvinciasState* state() const { return state_; }

private:
    QWidget* buildBody();
    void rebuild();

    ProvinciasState* state_;
    QLabel* provinciaLine_ = nullptr;
    widgets::FieldCaption* nameLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QWidget* provinceArea_ = nullptr;
    QWidget* municipalityArea_ = nullptr;
    QWidget* listArea_ = nullptr;
    std::shared_ptr<const Json> shownProvincias_;
    std::shared_ptr<const Json> shownMunicipios_;
};

}  // namespace delivery

#pragma once

#include <QObject>
#include <memory>

#include "inicio_controller.h"
#include "utils/components.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLineEdit;

namespace delivery {

namespace widgets {
class FullHeightListView;
class FullHeightTreeView;
class Spinner;
}

// The data of one home page and what the page does with it: the catalogue, the last query and
// the towns it found. Every change is stored first and then announced with changed(), on
// which the page rebuilds. The lists are shared with the views built from them, never copied.
class InicioState final : public QObject {
    Q_OBJECT
public:
    explicit InicioState(const service::ServiceEnv& env, QObject* parent = nullptr);

    InicioController& controller() { return controller_; }
    const Components& components() const { return components_; }

    const Json& estados() const { return *estados_; }
    const std::shared_ptr<const Json>& estadosList() const { return estados_; }
    // {"doc": text of the last search}.
    const Json& busqueda() const { return busqueda_; }
    // What the user has typed in the search field so far.
    QString busquedaText;
    const Json& resultados() const { return *resultados_; }
    const std::shared_ptr<const Json>& resultadosList() const { return resultados_; }

    void setEstados(Json estados);

    // The search button: takes the typed text as the query, then filters.
    void buscar();
    // Lists every town whose name contains the query, replacing the previous results, and
    // writes them as a trace line. Throws TypeError on a malformed catalogue, before changing
    // the results.
    void buscarEnEstados(const QString& query);

    // Builds the states list: one expandable row per state holding its towns.
    widgets::FullHeightTreeView* listaProvincias() const;
    // Builds the result list: one row "provincia : municipio" per town found.
    widgets::FullHeightListView* resultado() const;

Q_SIGNALS:
    void changed();

private:
    InicioController controller_;
    Components components_;
    std::shared_ptr<const Json> estados_;
    Json busqueda_;
    std::shared_ptr<const Json> resultados_;
};

// The page of the route "inicio": the catalogue as expandable states, a town filter over it,
// and the clearing of the stored session token when the page opens.
class Inicio final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Inicio(const shell::PageContext& context, QWidget* parent = nullptr);

    InicioState* state() const { return state_; }

private:
    QWidget* buildBody();
    void rebuild();

    InicioState* state_;
    QLineEdit* field_ = nullptr;
    QWidget* resultsArea_ = nullptr;
    widgets::Spinner* resultsSpinner_ = nullptr;
    QWidget* resultsView_ = nullptr;
    std::shared_ptr<const Json> shownResultados_;
    QWidget* statesArea_ = nullptr;
    widgets::Spinner* statesSpinner_ = nullptr;
    QWidget* statesView_ = nullptr;
    std::shared_ptr<const Json> shownEstados_;
};

}  // namespace delivery

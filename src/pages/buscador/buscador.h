#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "buscador_controller.h"
#include "utils/components.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;
class QLineEdit;

namespace delivery {

class HitList;

// The data of one search page and the search it runs. Every change is stored first and then
// announced with changed(), on which the page rebuilds.
class BuscadorState final : public QObject {
    Q_OBJECT
public:
    explicit BuscadorState(const service::ServiceEnv& env, QObject* parent = nullptr);

    const Components& components() const { return components_; }
    // The query last sent, {"doc": <text>}; "niño" until the first search.
    const Json& busqueda() const { return busqueda_; }
    // The search field's text, as typed; it reaches `busqueda` only when "BUSCAR" is pressed.
    const QString& busquedaText() const { return busquedaText_; }
    // The hits of the search that answered last, in the server's order.
    const Json& resultados() const { return *resultados_; }
    const std::shared_ptr<const Json>& sharedResultados() const { return resultados_; }

    // Set-up, before the first frame: the field starts with the query's text.
    void startUp();
    // The user edited the field. Nothing else changes and nothing is sent.
    void editBusquedaText(const QString& text) { busquedaText_ = text; }
    // "BUSCAR": the field's text becomes the query, which is then searched for.
    void buscar();
    // Starts a search and returns at once; whichever reply arrives last is kept.
    void buscarEnZelmora(const Json& busqueda);

Q_SIGNALS:
    void changed();

private:
    BuscadorController controller_;
    Components components_;
    Json busqueda_{{"doc", "niño"}};
    QString busquedaText_;
    // Shared with the list that shows it; each reply replaces it as a whole.
    std::shared_ptr<const Json> resultados_;
};

// The page of the route "buscador": a search field, the button "BUSCAR" and the hits of the
// last search that answered. Nothing is sent until the button is pressed.
class Buscador final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Buscador(const shell::PageContext& context, QWidget* parent = nullptr);

    BuscadorState* state() const { return state_; }

private:
    void rebuild();

    BuscadorState* state_;
    QLineEdit* field_;
    QLabel* emptyText_;
    HitList* hits_;
};

}  // namespace delivery

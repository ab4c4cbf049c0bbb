#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "buscador_controller.h"
#include "utils/components.h"

namespace delivery {

class HitList;

// The data of one search page, the search it runs and the builder of its hit list. Every change
// is stored first and then announced with changed().
class BuscadorState final : public QObject {
    Q_OBJECT
public:
    explicit BuscadorState(const service::ServiceEnv& env, QObject* parent = nullptr);

    const Components& components() const { return components_; }
    // The query last sent, {"doc": <text>}; "niño" until the first search.
    const Json& busqueda() const { return busqueda_; }
    // The search field's text, as typed (the query's text at first); it reaches `busqueda` only
    // when "BUSCAR" is pressed.
    const QString& busquedaText() const { return busquedaText_; }
    // The hits of the search that answered last, in the server's order.
    const Json& resultados() const { return *resultados_; }
    const std::shared_ptr<const Json>& resultadosList() const { return resultados_; }

    // The user edited the field. Nothing else changes and nothing is sent.
    void setBusquedaText(const QString& text) { busquedaText_ = text; }
    // "BUSCAR": the field's text becomes the query, which is then searched for.
    void buscar();
    // Starts a search and returns at once; whichever reply arrives last is kept.
    void buscarEnZelmora(const Json& busqueda);

    // Builds the hit list over `resultados`.
    HitList* resultado() const;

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

}  // namespace delivery

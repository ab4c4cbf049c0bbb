/*
 * Holds the typed text apart from the query and runs each search detached, its reply replacing the
 * hits.
 */
#include "buscador_state.h"

#include "hit_list.h"
#include "providers/async/async_guard.h"

namespace delivery {

// busqueda_ is declared before busquedaText_, so its default "doc" can already be read here.
BuscadorState::BuscadorState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent),
      controller_(env),
      busquedaText_(json::qstr(busqueda_["doc"].get<std::string>())),
      resultados_(std::make_shared<const Json>(Json::array())) {}

void BuscadorState::buscar() {
    busqueda_["doc"] = json::utf8(busquedaText_);
    Q_EMIT changed();
    buscarEnZelmora(busqueda_);
}

void BuscadorState::buscarEnZelmora(const Json& busqueda) {
    // The query goes as it is now: a later press must not change a search under way.
    async::startDetached(this, controller_.buscarEnZelmora(busqueda), [this](Json hits) {
        // A new list rather than a change to the old one, which the view still shows until
        // changed() makes it switch.
        resultados_ = std::make_shared<const Json>(std::move(hits));
        Q_EMIT changed();
    });
}

HitList* BuscadorState::resultado() const {
    auto* hits = new HitList;
    hits->setObjectName(QStringLiteral("resultados"));
    hits->setAccessibleName(QStringLiteral("resultados"));
    hits->setHits(resultados_);
    return hits;
}

}  // namespace delivery

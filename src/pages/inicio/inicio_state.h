#pragma once

#include <QObject>
#include <QString>
#include <future>
#include <memory>
#include <thread>

#include "inicio_controller.h"
#include "town_filter.h"
#include "utils/components.h"

namespace delivery {

namespace navigation {
class NavigationContext;
}
namespace widgets {
class FullHeightListView;
class FullHeightTreeView;
}  // namespace widgets

// The data of one home page, what the page does with it and the builders of its two lists: the
// catalogue, the last query and the towns it found. Every change is stored first and then
// announced with changed(). The lists are shared with the models that show them, never copied.
class InicioState final : public QObject {
    Q_OBJECT
public:
    explicit InicioState(const service::ServiceEnv& env, QObject* parent = nullptr);

    const Components& components() const { return components_; }

    const json::Document& estados() const { return estados_; }
    // {"doc": text of the last search}.
    const Json& busqueda() const { return busqueda_; }
    // What the user has typed in the search field so far.
    const QString& busquedaText() const { return busquedaText_; }
    // The towns found as rows {"provincia", "municipio"}, made when first asked for.
    const Json& resultados() const;
    // The towns found, as the result list shows them.
    const std::shared_ptr<const TownResults>& townsFound() const { return found_; }

    // After the first frame: hands the page's navigation context to the controller, which starts
    // clearing the stored token, and starts loading the catalogue. Returns at once.
    void start(navigation::NavigationContext* context);
    void setBusquedaText(const QString& text) { busquedaText_ = text; }
    // Stores the catalogue.
    void setEstados(json::Document estados);
    // The search button: takes the typed text as the query, then filters.
    void buscar();
    // Lists every town whose name contains the query, replacing the previous results, and
    // writes them as a trace line before it returns. Throws TypeError on a malformed
    // catalogue, before changing the results. The lower-cased town names it compares are made
    // once per catalogue, on a thread of their own as soon as the catalogue is stored.
    void buscarEnEstados(const QString& query);

    // Builds the states list over `estados`: one expandable row per state holding its towns.
    widgets::FullHeightTreeView* listaProvincias() const;
    // Builds the result list over `resultados`: one row "provincia : municipio" per town found.
    widgets::FullHeightListView* resultado();

Q_SIGNALS:
    void changed();

private:
    // Starts making the town index of estados_ on a thread of its own.
    void startIndexing();

    InicioController controller_;
    Components components_;
    json::Document estados_;
    // The towns of estados_ lower-cased, being made or made.
    std::shared_future<std::shared_ptr<const TownIndex>> townIndex_;
    Json busqueda_;
    QString busquedaText_;
    std::shared_ptr<const TownResults> found_;
    mutable std::shared_ptr<const Json> resultados_;  // found_ as rows, once asked for
    // Makes townIndex_. Replacing or destroying it asks the thread to stop and waits for it,
    // which is at once: a page closed while it works does not wait for the index.
    std::jthread indexer_;
};

}  // namespace delivery

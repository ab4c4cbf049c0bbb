#pragma once

#include "inicio_state.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLineEdit;

namespace delivery {

class CatalogueModel;
class TownResultsModel;
namespace widgets {
class Spinner;
}  // namespace widgets

// The page of the route "inicio": the catalogue as expandable states, a town filter over it,
// and the clearing of the stored session token when the page opens.
class Inicio final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Inicio(const shell::PageContext& context, QWidget* parent = nullptr);

    InicioState& state() { return state_; }
    const InicioState& state() const { return state_; }

private:
    QWidget* buildBody();
    void rebuild();

    InicioState state_;
    QLineEdit* field_ = nullptr;
    QWidget* resultsArea_ = nullptr;
    widgets::Spinner* resultsSpinner_ = nullptr;
    widgets::FullHeightListView* resultsView_ = nullptr;
    TownResultsModel* resultsModel_ = nullptr;
    QWidget* statesArea_ = nullptr;
    widgets::Spinner* statesSpinner_ = nullptr;
    widgets::FullHeightTreeView* statesView_ = nullptr;
    CatalogueModel* statesModel_ = nullptr;
};

}  // namespace delivery

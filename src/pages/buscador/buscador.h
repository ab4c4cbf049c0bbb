#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "buscador_state.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;
class QLineEdit;

namespace delivery {

class HitList;

// The page of the route "buscador": a search field, the button "BUSCAR" and the hits of the
// last search that answered. Nothing is sent until the button is pressed.
class Buscador final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Buscador(const shell::PageContext& context, QWidget* parent = nullptr);

    BuscadorState& state() { return state_; }
    const BuscadorState& state() const { return state_; }

private:
    void rebuild();

    BuscadorState state_;
    QLineEdit* field_;
    QLabel* emptyText_;
    HitList* hits_;
};

}  // namespace delivery

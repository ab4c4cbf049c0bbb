/*
 * Builds the search page once in the constructor; afterwards rebuild() only brings the widgets up
 * to date. Typing goes from the field into the state without a redraw, while the button starts a
 * search there. Both the press and the reply come back through changed() to rebuild(), which reads
 * the field, the label and the list, so these must exist before its first call.
 */
#include "buscador.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "hit_list.h"
#include "hit_list_model.h"
#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"
#include "utils/widgets/literal_text.h"

namespace delivery {
namespace {

constexpr int kSpacing = 12;
constexpr int kFieldHeight = 40;  // as the form pages' fields
constexpr QMargins kBodyMargins{24, 16, 24, 24};

QLabel* fieldCaption(const QString& text, QWidget* field) {
    auto* caption = new widgets::FieldCaption(field);
    caption->setCaption(text);
    QFont font = caption->font();
    font.setPixelSize(12);
    caption->setFont(font);
    QPalette palette = caption->palette();
    palette.setColor(QPalette::WindowText, QColor(0x5F, 0x6B, 0x76));
    caption->setPalette(palette);
    return caption;
}

}  // namespace

Buscador::Buscador(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services) {
    setHeader(state_.components().appbar(Components::appbarOptions(QStringLiteral("BUSCADOR"))));
    setDrawer([context] { return Menu::getDrawer(context); });

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(kBodyMargins);
    column->setSpacing(kSpacing);

    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("busqueda"));
    field_->setAccessibleName(QStringLiteral("buscar"));
    field_->setPlaceholderText(QStringLiteral("buscar"));
    field_->setMinimumHeight(kFieldHeight);
    field_->setTextMargins(6, 0, 6, 0);
    column->addWidget(fieldCaption(QStringLiteral("buscar"), field_));
    column->addWidget(field_);
    // The setter emits nothing, so typing does not lead back into rebuild().
    connect(field_, &QLineEdit::textChanged, &state_, &BuscadorState::setBusquedaText);

    column->addWidget(state_.components().buttonPage(Components::pageButtonOptions(
                          QStringLiteral("BUSCAR"), [this] { state_.buscar(); })),
                      0, Qt::AlignHCenter);

    emptyText_ = new QLabel(QStringLiteral("sin resultados"));
    emptyText_->setObjectName(QStringLiteral("sinResultados"));
    emptyText_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyText_);
    hits_ = state_.resultado();
    column->addWidget(hits_);
    column->addStretch(1);
    setBody(body);

    connect(&state_, &BuscadorState::changed, this, &Buscador::rebuild);
    rebuild();
}

void Buscador::rebuild() {
    // Setting the text moves the cursor to the end, so it is done only on a difference, as on the
    // first call, which fills in "niño".
    if (field_->text() != state_.busquedaText()) field_->setText(state_.busquedaText());
    // Compares pointers, not contents: the press leaves the list alone, while each reply, even
    // with equal hits, resets and measures it again.
    if (hits_->hitModel()->hits() != state_.resultadosList()) {
        hits_->setHits(state_.resultadosList());
    }
    // The state starts with an empty array, so "sin resultados" also shows before the first
    // search.
    const bool empty = state_.resultados().empty();
    emptyText_->setVisible(empty);
    hits_->setVisible(!empty);
}

}  // namespace delivery

#include "buscador.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "hit_list.h"
#include "hit_list_model.h"
#include "providers/async/async_guard.h"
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

BuscadorState::BuscadorState(const service::ServiceEnv& env, QObject* parent)
    : QObject(parent), controller_(env), resultados_(std::make_shared<const Json>(Json::array())) {}

void BuscadorState::startUp() { busquedaText_ = json::qstr(busqueda_["doc"].get<std::string>()); }

void BuscadorState::buscar() {
    busqueda_["doc"] = json::utf8(busquedaText_);
    Q_EMIT changed();
    buscarEnZelmora(busqueda_);
}

void BuscadorState::buscarEnZelmora(const Json& busqueda) {
    // The query goes as it is now: a later press must not change a search under way.
    async::startDetached(this, controller_.buscarEnZelmora(busqueda), [this](Json hits) {
        resultados_ = std::make_shared<const Json>(std::move(hits));
        Q_EMIT changed();
    });
}

Buscador::Buscador(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(new BuscadorState(context.env->services, this)) {
    setHeader(state_->components().appbar(Components::appbarOptions(QStringLiteral("BUSCADOR"))));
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
    connect(field_, &QLineEdit::textChanged, state_, &BuscadorState::editBusquedaText);

    column->addWidget(state_->components().buttonPage(Components::pageButtonOptions(
                          QStringLiteral("BUSCAR"), [this] { state_->buscar(); })),
                      0, Qt::AlignHCenter);

    emptyText_ = new QLabel(QStringLiteral("sin resultados"));
    emptyText_->setObjectName(QStringLiteral("sinResultados"));
    emptyText_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyText_);
    hits_ = new HitList;
    hits_->setObjectName(QStringLiteral("resultados"));
    hits_->setAccessibleName(QStringLiteral("resultados"));
    column->addWidget(hits_);
    column->addStretch(1);
    setBody(body);

    state_->startUp();
    connect(state_, &BuscadorState::changed, this, &Buscador::rebuild);
    rebuild();
}

void Buscador::rebuild() {
    if (field_->text() != state_->busquedaText()) field_->setText(state_->busquedaText());
    if (hits_->hitModel()->hits() != state_->sharedResultados()) {
        hits_->setHits(state_->sharedResultados());
    }
    const bool empty = state_->resultados().empty();
    emptyText_->setVisible(empty);
    hits_->setVisible(!empty);
}

}  // namespace delivery

#include "provincias.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"
#include "utils/widgets/column_section.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/literal_text.h"

namespace delivery {
namespace {

constexpr int kGap = 20;
// Between the widgets of one block.
constexpr int kSpacing = 8;

QLabel* centredLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// An area whose single content is replaced as the page rebuilds.
QWidget* area(const QString& name) {
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    return holder;
}

QWidget* content(QWidget* holder) {
    QLayoutItem* item = holder->layout()->itemAt(0);
    return item ? item->widget() : nullptr;
}

// Selectors keep their own width, centred; lists and lines take the whole width.
void replaceContent(QWidget* holder, QWidget* fresh) {
    delete content(holder);
    const bool selector = qobject_cast<QComboBox*>(fresh);
    static_cast<QVBoxLayout*>(holder->layout())
        ->addWidget(fresh, 0, selector ? Qt::AlignHCenter : Qt::Alignment());
    fresh->show();
}

QLabel* needsLogin() {
    return centredLabel(QStringLiteral("necesita autenticarse"), QStringLiteral("necesitaAuth"));
}

}  // namespace

Provincias::Provincias(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(new ProvinciasState(context.env->services, this)) {
    setHeader(state_->components().appbar(
        Components::appbarOptions(QStringLiteral("provincias y poblaciones"))));
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(buildBody());
    nameField_->setText(json::qstr(json::textForm(state_->provinciaActual()["nombre"])));
    connect(state_, &ProvinciasState::changed, this, &Provincias::rebuild);
    rebuild();

    navigation::NavigationContext* navigation = context.navigation;
    afterFirstFrame([this, navigation] { state_->controller().init(navigation); });
}

QWidget* Provincias::buildBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, kGap);
    column->setSpacing(0);

    column->addSpacing(kGap);
    column->addWidget(
        centredLabel(QStringLiteral("cliente Qt \u2192 delivery-server (C++) \u2192 SQLite\n"),
                     QStringLiteral("caption")));
    column->addSpacing(kGap);

    QVBoxLayout* editing = widgets::addSection(column, kSpacing);
    provinciaLine_ = centredLabel(QString(), QStringLiteral("provinciaActual"));
    provinciaLine_->setTextFormat(Qt::PlainText);
    editing->addWidget(provinciaLine_);
    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("nombre"));
    nameField_->setAccessibleName(QStringLiteral("nuevo nombre de la provincia"));
    nameLabel_ = new widgets::FieldCaption(nameField_);
    nameLabel_->setObjectName(QStringLiteral("nombreLabel"));
    connect(nameField_, &QLineEdit::textChanged, state_,
            [this](const QString& text) { state_->nombreText = text; });
    editing->addWidget(nameLabel_);
    editing->addWidget(nameField_);
    editing->addWidget(
        state_->components().buttonPage(Components::pageButtonOptions(
            QStringLiteral("ACTUALIZAR PROVINCIA"), [this] { state_->actualizarProvincia(); })),
        0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    column->addWidget(
        state_->components().buttonPage(Components::pageButtonOptions(
            QStringLiteral("provincias mongo node apache"), [this] { state_->getProvincias(); })),
        0, Qt::AlignHCenter);
    column->addSpacing(kGap);

    QVBoxLayout* lists = widgets::addSection(column, kSpacing);
    provinceArea_ = area(QStringLiteral("provinciasArea"));
    municipalityArea_ = area(QStringLiteral("municipiosArea"));
    listArea_ = area(QStringLiteral("listaArea"));
    lists->addWidget(provinceArea_);
    lists->addWidget(municipalityArea_);
    lists->addWidget(listArea_);
    column->addStretch(1);
    return body;
}

void Provincias::rebuild() {
    provinciaLine_->setText(QStringLiteral("provincia:") +
                            json::qstr(json::textForm(state_->provinciaActual())));
    const QString nombre = json::qstr(json::textForm(state_->provinciaActual()["nombre"]));
    nameLabel_->setCaption(nombre);
    nameLabel_->setVisible(!nombre.isEmpty());

    // Selectors and the list are built anew when their list changes and otherwise only
    // re-marked, so a selector is never replaced while it reports a choice.
    if (state_->provinciasList() != shownProvincias_) {
        shownProvincias_ = state_->provinciasList();
        const bool none = shownProvincias_->empty();
        replaceContent(provinceArea_, none ? needsLogin() : state_->dropdownProvincias());
        replaceContent(listArea_,
                       none ? static_cast<QWidget*>(needsLogin()) : state_->listaProvincias());
    } else {
        markChosen(content(provinceArea_), state_->provinceSelector());
    }
    if (state_->municipiosList() != shownMunicipios_) {
        shownMunicipios_ = state_->municipiosList();
        replaceContent(municipalityArea_, shownMunicipios_->empty()
                                              ? centredLabel(QStringLiteral("no municipios"),
                                                             QStringLiteral("noMunicipios"))
                                              : state_->dropdownMunicipios());
    } else {
        markChosen(content(municipalityArea_), state_->municipalitySelector());
    }
}

}  // namespace delivery

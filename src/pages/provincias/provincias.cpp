/*
 * Lays the province page out once and afterwards only refreshes it from state_. The field and the
 * buttons pass the user's input to state_, and its changed() signal leads back to rebuild(), which
 * updates the current province's texts and decides for each of the three areas whether its text or
 * its list shows. The lists come from builders in state_, so this code places them but does not
 * make them.
 */
#include "provincias.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "record_selector.h"
#include "utils/chrome/styled_button.h"
#include "utils/menu.h"
#include "utils/shell/app_env.h"
#include "utils/widgets/column_section.h"
#include "utils/widgets/full_height_views.h"
#include "utils/widgets/literal_text.h"
#include "utils/widgets/record_list_model.h"

namespace delivery {
namespace {

// Between the blocks of the page, and also the margin below the last one.
constexpr int kGap = 20;
// Between the widgets of one block.
constexpr int kSpacing = 8;

// The label has no parent yet; it gets one when the caller adds it to a layout.
QLabel* centredLabel(const QString& text, const QString& name) {
    auto* label = new QLabel(text);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignHCenter);
    return label;
}

// Makes a new label on each call, because a widget can stand in one place only and two areas show
// this text.
QLabel* needsLogin() {
    return centredLabel(QStringLiteral("necesita autenticarse"), QStringLiteral("necesitaAuth"));
}

// An area that shows either its text (while its list is empty) or what stands for the list.
QWidget* area(const QString& name, QLabel* text) {
    // The holder's layout matters later: builtOnce() adds the view through area->layout(), which
    // would be null without it. Zero margins keep the nesting from indenting the content.
    auto* holder = new QWidget;
    holder->setObjectName(name);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(text);
    return holder;
}

// Builds the view the first time it is needed and places it in its area; it stays from then on.
template <typename View, typename Build>
View* builtOnce(View*& view, QWidget* area, Build build) {
    // `view` refers to the caller's own pointer, so the assignment is what marks the view as
    // built. A null pointer means not built yet; on later calls `build` is not run.
    if (!view) {
        view = build();
        area->layout()->addWidget(view);
    }
    return view;
}

}  // namespace

Provincias::Provincias(const shell::PageContext& context, QWidget* parent)
    : shell::PageFrame(parent), state_(context.env->services) {
    setHeader(state_.components().appbar(
        Components::appbarOptions(QStringLiteral("provincias y poblaciones"))));
    // Captures the context by value, since the drawer may be asked for after the constructor's
    // reference has ended.
    setDrawer([context] { return Menu::getDrawer(context); });
    setBody(buildBody());
    // buildBody() has already connected textChanged, so a non-empty name set here also reaches
    // state_ as the typed text. rebuild() does not write to this field, so a refresh never
    // overwrites what the user is typing.
    nameField_->setText(json::qstr(json::textForm(state_.provinciaActual()["nombre"])));
    connect(&state_, &ProvinciasState::changed, this, &Provincias::rebuild);
    // The connection reports later changes only, so the first display needs this call. It must
    // follow buildBody(), which creates the labels that rebuild() uses without a null check.
    rebuild();

    // Copied out so that the delayed callback holds the pointer itself and not the reference to
    // `context`.
    navigation::NavigationContext* navigation = context.navigation;
    afterFirstFrame([this, navigation] { state_.start(navigation); });
}

QWidget* Provincias::buildBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 0, 16, kGap);
    // With no automatic spacing, the gaps between blocks are exactly the addSpacing() calls below;
    // inside a section kSpacing applies.
    column->setSpacing(0);

    column->addSpacing(kGap);
    column->addWidget(
        centredLabel(QStringLiteral("cliente Qt \u2192 delivery-server (C++) \u2192 SQLite\n"),
                     QStringLiteral("caption")));
    column->addSpacing(kGap);

    QVBoxLayout* editing = widgets::addSection(column, kSpacing);
    provinciaLine_ = centredLabel(QString(), QStringLiteral("provinciaActual"));
    // The line shows a record as text. A label left to detect its format could take a name
    // containing tags for rich text and hide part of it.
    provinciaLine_->setTextFormat(Qt::PlainText);
    editing->addWidget(provinciaLine_);
    nameField_ = new QLineEdit;
    nameField_->setObjectName(QStringLiteral("nombre"));
    nameField_->setAccessibleName(QStringLiteral("nuevo nombre de la provincia"));
    // Created after the field because it takes it as its argument, yet added to the layout first
    // so that it stands above it.
    nameLabel_ = new widgets::FieldCaption(nameField_);
    nameLabel_->setObjectName(QStringLiteral("nombreLabel"));
    connect(nameField_, &QLineEdit::textChanged, &state_, &ProvinciasState::setNombreText);
    editing->addWidget(nameLabel_);
    editing->addWidget(nameField_);
    editing->addWidget(
        state_.components().buttonPage(Components::pageButtonOptions(
            QStringLiteral("ACTUALIZAR PROVINCIA"), [this] { state_.actualizarProvincia(); })),
        0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    column->addWidget(
        state_.components().buttonPage(Components::pageButtonOptions(
            QStringLiteral("provincias mongo node apache"), [this] { state_.getProvincias(); })),
        0, Qt::AlignHCenter);
    column->addSpacing(kGap);

    QVBoxLayout* lists = widgets::addSection(column, kSpacing);
    // Each area starts with its text alone; rebuild() adds the view below that text once there are
    // entries.
    provincesNeedLogin_ = needsLogin();
    provinceArea_ = area(QStringLiteral("provinciasArea"), provincesNeedLogin_);
    lists->addWidget(provinceArea_);
    noMunicipalities_ =
        centredLabel(QStringLiteral("no municipios"), QStringLiteral("noMunicipios"));
    municipalityArea_ = area(QStringLiteral("municipiosArea"), noMunicipalities_);
    lists->addWidget(municipalityArea_);
    listNeedsLogin_ = needsLogin();
    listArea_ = area(QStringLiteral("listaArea"), listNeedsLogin_);
    lists->addWidget(listArea_);
    column->addStretch(1);
    return body;
}

void Provincias::rebuild() {
    provinciaLine_->setText(QStringLiteral("provincia:") +
                            json::qstr(json::textForm(state_.provinciaActual())));
    const QString nombre = json::qstr(json::textForm(state_.provinciaActual()["nombre"]));
    nameLabel_->setCaption(nombre);
    // An empty name hides the caption, so no blank line is left above the field.
    nameLabel_->setVisible(!nombre.isEmpty());

    // The selectors and the list are built when a list first has entries and stay from then
    // on: a new list resets their models, the same list only moves the selectors' marks, so a
    // selector is never replaced while it reports a choice.
    const bool noProvinces = state_.provincias().empty();
    provincesNeedLogin_->setVisible(noProvinces);
    listNeedsLogin_->setVisible(noProvinces);
    if (!noProvinces) {
        builtOnce(provinceSelector_, provinceArea_, [this] { return state_.dropdownProvincias(); });
        builtOnce(list_, listArea_, [this] { return state_.listaProvincias(); });
        // The cast is unchecked: it relies on state_.listaProvincias() giving its view a
        // RecordListModel, so the two must change together.
        listModel_ = static_cast<widgets::RecordListModel*>(list_->model());
    }
    if (provinceSelector_) {
        provinceSelector_->setVisible(!noProvinces);
        // Called on each refresh, even with the same list, because the chosen province may have
        // changed.
        provinceSelector_->setRecords(state_.provinciasList(), state_.provinciaSeleccionada());
    }
    if (list_) {
        list_->setVisible(!noProvinces);
        // Skipped for the same list, so a change() that concerns something else does not reset the
        // rows.
        if (listModel_->records() != state_.provinciasList()) {
            listModel_->setRecords(state_.provinciasList());
        }
    }

    // Judged apart from the provinces, so this area can still say "no municipios" while the other
    // two show their lists.
    const bool noMunicipalities = state_.municipios().empty();
    noMunicipalities_->setVisible(noMunicipalities);
    if (!noMunicipalities) {
        builtOnce(municipalitySelector_, municipalityArea_,
                  [this] { return state_.dropdownMunicipios(); });
    }
    if (municipalitySelector_) {
        municipalitySelector_->setVisible(!noMunicipalities);
        municipalitySelector_->setRecords(state_.municipiosList(), state_.municipioSeleccionado());
    }
}

}  // namespace delivery

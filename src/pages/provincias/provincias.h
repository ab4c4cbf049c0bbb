#pragma once

#include "provincias_state.h"
#include "utils/shell/page_context.h"
#include "utils/shell/page_frame.h"

class QLabel;
class QLineEdit;

namespace delivery {

namespace widgets {
class FieldCaption;
class RecordListModel;
}  // namespace widgets

// The page of the route "provincias": loads the provinces on request, picks a province and one
// of its municipalities, lists the provinces and renames the chosen one on the server.
class Provincias final : public shell::PageFrame {
    Q_OBJECT
public:
    explicit Provincias(const shell::PageContext& context, QWidget* parent = nullptr);

    ProvinciasState& state() { return state_; }
    const ProvinciasState& state() const { return state_; }

private:
    QWidget* buildBody();
    void rebuild();

    ProvinciasState state_;
    QLabel* provinciaLine_ = nullptr;
    widgets::FieldCaption* nameLabel_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QWidget* provinceArea_ = nullptr;
    QWidget* municipalityArea_ = nullptr;
    QWidget* listArea_ = nullptr;
    QLabel* provincesNeedLogin_ = nullptr;
    RecordSelector* provinceSelector_ = nullptr;
    QLabel* noMunicipalities_ = nullptr;
    RecordSelector* municipalitySelector_ = nullptr;
    QLabel* listNeedsLogin_ = nullptr;
    widgets::FullHeightListView* list_ = nullptr;
    widgets::RecordListModel* listModel_ = nullptr;
};

}  // namespace delivery

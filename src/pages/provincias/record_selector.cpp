#include "record_selector.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>

#include "providers/async/async_guard.h"
#include "utils/widgets/pick_only_combo_box.h"
#include "utils/widgets/record_list_model.h"

namespace delivery {
namespace {

// Wide enough for the longest province names without measuring every entry, which would
// cost a text layout per municipality.
constexpr int kSelectorCharacters = 32;

int chosenRow(const SelectorSpec& setup) {
    const Json chosen(setup.chosen);
    for (std::size_t i = 0; i < setup.records->size(); ++i) {
        if (fieldOf((*setup.records)[i], setup.codeKey) == chosen) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

Json fieldOf(const Json& record, const std::string& key) {
    if (!record.is_object()) return Json();
    const auto it = record.find(key);
    return it == record.end() ? Json() : *it;
}

QWidget* recordSelector(const SelectorSpec& setup) {
    auto* model = new widgets::RecordListModel(widgets::nombreOf);
    model->setRecords(setup.records);
    if (!model->allRender()) {
        delete model;
        auto* spoiled = new QLabel(widgets::RecordListModel::placeholder());
        spoiled->setObjectName(setup.name);
        spoiled->setStyleSheet(QStringLiteral("color: %1; font-style: italic;")
                                   .arg(widgets::RecordListModel::placeholderColor().name()));
        return spoiled;
    }

    auto* box = new widgets::PickOnlyComboBox;
    box->setObjectName(setup.name);
    box->setAccessibleName(setup.name);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(kSelectorCharacters);
    box->setPlaceholderText(setup.placeholder);
    model->setParent(box);
    box->setModel(model);
    if (auto* list = qobject_cast<QListView*>(box->view())) list->setUniformItemSizes(true);
    markChosen(box, setup);

    QObject::connect(
        box, &QComboBox::activated, box,
        [records = setup.records, key = setup.codeKey, onChosen = setup.onChosen](int row) {
            if (row < 0 || static_cast<std::size_t>(row) >= records->size()) return;
            async::runGuarded(
                [&] { onChosen(fieldOf((*records)[static_cast<std::size_t>(row)], key)); });
        });
    return box;
}

void markChosen(QWidget* selector, const SelectorSpec& setup) {
    if (auto* box = qobject_cast<QComboBox*>(selector)) box->setCurrentIndex(chosenRow(setup));
}

}  // namespace delivery

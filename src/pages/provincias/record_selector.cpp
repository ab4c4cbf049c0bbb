#include "record_selector.h"

#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

#include "providers/async/async_guard.h"
#include "providers/json/json_access.h"
#include "utils/widgets/pick_only_combo_box.h"
#include "utils/widgets/record_list_model.h"

namespace delivery {
namespace {

// Wide enough for the longest province names without measuring every entry, which would
// cost a text layout per municipality.
constexpr int kSelectorCharacters = 32;

}  // namespace

RecordSelector::RecordSelector(std::string codeKey, const QString& name, const QString& placeholder,
                               OnChosen onChosen, QWidget* parent)
    : QWidget(parent), codeKey_(std::move(codeKey)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    auto* box = new widgets::PickOnlyComboBox;
    box_ = box;
    box_->setObjectName(name);
    box_->setAccessibleName(name);
    box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box_->setMinimumContentsLength(kSelectorCharacters);
    box_->setPlaceholderText(placeholder);
    model_ = new widgets::RecordListModel(widgets::nombreOf, box_);
    box_->setModel(model_);
    if (auto* list = qobject_cast<QListView*>(box_->view())) list->setUniformItemSizes(true);
    column->addWidget(box_, 0, Qt::AlignHCenter);

    spoiled_ = new QLabel(widgets::RecordListModel::placeholder());
    spoiled_->setObjectName(name);
    spoiled_->setStyleSheet(QStringLiteral("color: %1; font-style: italic;")
                                .arg(widgets::RecordListModel::placeholderColor().name()));
    spoiled_->hide();
    column->addWidget(spoiled_);

    connect(box_, &QComboBox::activated, this, [this, onChosen = std::move(onChosen)](int row) {
        // Held for the call: a choice may lead to a new list.
        const std::shared_ptr<const Json> records = model_->records();
        if (row < 0 || static_cast<std::size_t>(row) >= records->size()) return;
        async::runGuarded(
            [&] { onChosen(json::valueAt((*records)[static_cast<std::size_t>(row)], codeKey_)); });
    });
}

void RecordSelector::setRecords(std::shared_ptr<const Json> records, const std::string& chosen) {
    if (records != model_->records()) {
        model_->setRecords(std::move(records));
        const bool shown = model_->allRender();
        box_->setVisible(shown);
        spoiled_->setVisible(!shown);
    }
    box_->setCurrentIndex(chosenRow(chosen));
}

int RecordSelector::chosenRow(const std::string& chosen) const {
    const Json code(chosen);
    const Json& records = *model_->records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (json::valueAt(records[i], codeKey_) == code) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace delivery
